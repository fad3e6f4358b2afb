// The next start on recordings folders as a kill, a damaged record or a hand in the folder leaves
// them: links at the names the program works under, records naming another recording of their
// game, a torn old record beside a valid one, a set-aside folder that is a link. Each case checks
// what the folder holds afterwards, and that every file of the player's outside it is unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/clips/clip_cutter.hpp"
#include "record/library/description_files.hpp"
#include "record/library/late_cuts.hpp"
#include "record/library/library_sweep.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/set_aside.hpp"
#include "record/state/library_files.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::record {

using namespace state;
using namespace clips;
using namespace library;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId = "HALVO_2026-03-01_21-05-09";
const std::string kOther = "HALVO_2026-02-20_18-00-00";
constexpr std::uint64_t kLimit = 5ull << 30;
constexpr auto kDay = std::chrono::hours(24);

std::string replay_name(int n) { return fmt::format("HALVO_replay_2026-03-01_21-05-{}.mp4", 10 + n); }

class NextStartFolders : public ::testing::Test {
protected:
    NextStartFolders() : app(shell::HeadlessOptions{}) {
        app.states().manage(std::make_shared<RecordControl>());
        core::reset_log_for_tests();
        core::init_log(logs.path());
        fs::create_directories(outside());
    }
    ~NextStartFolders() override { core::reset_log_for_tests(); }

    fs::path folder() const { return dir.path() / "videos"; }
    fs::path outside() const { return dir.path() / "ailleurs"; }
    fs::path in(const std::string& name) const { return folder() / name; }

    fs::path video(int seconds, const fs::path& target) const {
        fs::copy_file(testkit::make_video(dir.path(), seconds), target, fs::copy_options::overwrite_existing);
        return target;
    }
    // The name's own change time, that long ago: a link is aged, never what it points to.
    static void age(const fs::path& file, std::chrono::milliseconds ago) {
        const auto at = std::chrono::system_clock::now() - ago;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        const timespec times[2] = {{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)},
                                   {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
    }
    // The next start comes a while after the kill: nothing is being written any more.
    void a_while_later() const {
        for (const auto& e : fs::directory_iterator(folder())) age(e.path(), 20s);
    }
    Meta meta(const std::string& session, std::string kind, double game_time = 600.0) const {
        Meta m;
        m.kind = std::move(kind);
        m.session = session;
        m.mode = "CLASSIC";
        m.startedAt = 1'772'395'509'000;
        m.events = {EventMark{EventKind::kill, game_time}};
        m.kinds = {EventKind::kill};
        return m;
    }
    PendingCut whole_cut(const std::string& session, int n, double start, double end) const {
        PendingCut c;
        c.clip = fmt::format("{}_clip{:02}", session, n);
        c.start = start;
        c.end = end;
        c.meta = meta(session, "clip", 600.0 + n);
        return c;
    }
    PendingCut replay_cut(const std::string& session, int n, const std::string& replay) const {
        auto c = whole_cut(session, n, 85, 95);
        c.replay = replay;
        c.file_end = 100;
        return c;
    }
    // The record of `recording`, a recording of the game `session`.
    void record(const std::string& recording, const std::string& session, std::optional<std::string> whole_file,
                std::vector<PendingCut> list, std::optional<PendingFinish> finishing = std::nullopt) const {
        PendingCuts c;
        c.session = session;
        c.whole_file = std::move(whole_file);
        c.whole = meta(session, "full");
        c.cuts = std::move(list);
        c.finishing = finishing;
        testkit::write_file(pending_cuts_path(folder(), recording), pending_cuts_text(c));
    }
    // A library video as a finished run left it: the file and its description.
    void described(const std::string& id, int seconds, Meta m) const {
        video(seconds, in(id + ".mp4"));
        m.seconds = seconds;
        ASSERT_FALSE(write_meta(in(id + ".mp4"), m));
    }

    // What the start does: the records read and finished on their own thread, the sweep of the
    // working files meanwhile (their games busy), then the old replay files.
    void next_start() {
        auto& busy = app.states().expect<RecordControl>().busy;
        const auto now = now_ms();
        auto plan = plan_late_cuts(folder(), busy, now + 1000);
        start_late_cuts(app, folder(), std::move(plan.work), kLimit);
        remove_stale_working_files(folder(), busy);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!busy.sessions().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(busy.sessions().empty());
        remove_stale_replay_files(folder(), now, plan.kept_replays);
    }

    // Every name under the folder: "name@" for a link, folders' contents as "folder/name".
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (auto it = fs::recursive_directory_iterator(folder()); it != fs::recursive_directory_iterator(); ++it) {
            const auto name = it->path().lexically_relative(folder()).string();
            if (it->is_symlink()) names.push_back(name + "@");
            else if (!it->is_directory()) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The content of every file of the player's outside the folder.
    std::map<std::string, std::size_t> outside_files() const {
        std::map<std::string, std::size_t> hashes;
        for (const auto& e : fs::recursive_directory_iterator(outside()))
            if (e.is_regular_file()) hashes[e.path().string()] = std::hash<std::string>{}(testkit::read_file(e.path()));
        return hashes;
    }
    std::string log() const { return testkit::read_file(logs.path() / "halvo.log"); }
    bool logged(const std::string& line) const { return log().find(line) != std::string::npos; }
    double duration(const fs::path& file) const {
        const auto probe = probe_video(file);
        return std::holds_alternative<VideoProbe>(probe) ? std::get<VideoProbe>(probe).duration : -1.0;
    }
    std::string content(const std::string& name) const { return testkit::read_file(in(name)); }

    testkit::TempDir dir, logs;
    shell::HeadlessApp app;
};

TEST_F(NextStartFolders, OnlyTheRecordsOwnFilesAndNeverThroughALink) {
    const std::string part = kId + "_clip01.part";
    const std::string refused_name = kOther + std::string(kPendingCutsSuffix);
    struct Case {
        const char* what;
        std::function<void()> lay_out;
        std::vector<std::string> left;
        std::function<void()> check = [] {};
    };
    // Files of the folder that must come out of the start exactly as they went in.
    std::map<std::string, std::string> kept_as_they_were;
    const auto keep = [&](const std::string& name) { kept_as_they_were[name] = content(name); };
    const Case cases[] = {
        {"links at the clip's and the trim's working names, to two videos of the player's",
         [&] {
             video(60, in(kId + ".mp4"));
             record(kId, kId, kId + ".mp4", {whole_cut(kId, 1, 2, 12)}, PendingFinish{true, 30.0, kLimit});
             a_while_later();
             fs::create_symlink(outside() / "précieux.mp4", in(part));
             fs::create_symlink(outside() / "mariage.mp4", in(kId + ".fin.mp4"));
         },
         {kId + ".json", kId + ".mp4", kId + "_clip01.json", kId + "_clip01.mp4"},
         [&] {
             EXPECT_TRUE(plain_file(in(kId + ".mp4")));
             EXPECT_NEAR(duration(in(kId + ".mp4")), 30.0, 0.2) << "its own file, trimmed";
             EXPECT_NEAR(duration(in(kId + "_clip01.mp4")), 10.0, 0.2);
             EXPECT_TRUE(logged(fmt::format("partie {} finie au démarrage : 1 clip(s) coupé(s) après l'arrêt du programme, "
                                            "0 perdu(s), vidéo entière décrite",
                                            kId)));
         }},
        {"a hard link at the whole file's name: a fragmented video of the player's, its header saying 0 s",
         [&] {
             fs::copy_file(testkit::make_fixture(dir.path(), testkit::Fixture::fragmented), outside() / "vacances.mp4");
             fs::create_hard_link(outside() / "vacances.mp4", in(kId + ".mp4"));
             record(kId, kId, kId + ".mp4", {}, PendingFinish{true, std::nullopt, kLimit});
             a_while_later();
         },
         {kId + ".json", kId + ".mp4"},
         [&] {
             struct stat st {};
             ASSERT_EQ(::stat(in(kId + ".mp4").c_str(), &st), 0);
             EXPECT_EQ(st.st_nlink, 1u) << "a copy of its own took the name";
             const auto player = testkit::read_file(outside() / "vacances.mp4");
             const auto ours = testkit::read_file(in(kId + ".mp4"));
             ASSERT_EQ(ours.size(), player.size());
             const auto mvhd = testkit::find_box(ours, "mvhd") - 4;  // the box, before its size
             EXPECT_EQ(testkit::get_be32(player, mvhd + 24), 0u);
             EXPECT_NEAR(double(testkit::get_be32(ours, mvhd + 24)) / testkit::get_be32(ours, mvhd + 20), 4.0, 0.1)
                 << "the length written into the copy";
         }},
        {"a later recording's record naming the game's finished, described video",
         [&] {
             described(kId, 10, meta(kId, "full"));
             described(kId + "_clip01", 3, meta(kId, "clip", 900.0));
             record(kId + "-2", kId, kId + ".mp4", {whole_cut(kId, 1, 2, 8)}, PendingFinish{false, std::nullopt, kLimit});
             a_while_later();
             for (const auto& name : {kId + ".mp4", kId + ".json", kId + "_clip01.mp4", kId + "_clip01.json"}) keep(name);
         },
         {kId + "-2.reprise.json", kId + ".json", kId + ".mp4", kId + "_clip01.json", kId + "_clip01.mp4"},
         [&] {
             EXPECT_TRUE(logged("reprise refusée, laissée telle quelle : " + kId + "-2.reprise.json (vidéo entière d'un autre "
                                "enregistrement : " + kId + ".mp4)"));
         }},
        {"a record naming a library video of its game whose description was lost",
         [&] {
             video(10, in(kId + ".mp4"));
             record(kId + "-3", kId, kId + ".mp4", {}, PendingFinish{false, std::nullopt, kLimit});
             a_while_later();
             keep(kId + ".mp4");
         },
         {kId + "-3.reprise.json", kId + ".mp4"}},
        {"its clip's number taken by another recording's described clip",
         [&] {
             described(kId + "_clip01", 3, meta(kId, "clip", 900.0));
             video(40, in(kId + "-2.mp4"));
             record(kId + "-2", kId, kId + "-2.mp4", {whole_cut(kId, 1, 20, 26)}, PendingFinish{true, std::nullopt, kLimit});
             a_while_later();
             for (const auto& name : {kId + "_clip01.mp4", kId + "_clip01.json"}) keep(name);
         },
         {kId + "-2.json", kId + "-2.mp4", kId + "_clip01.json", kId + "_clip01.mp4", kId + "_clip02.json",
          kId + "_clip02.mp4"},
         [&] {
             EXPECT_NEAR(duration(in(kId + "_clip02.mp4")), 6.0, 0.2) << "the window, under the next free number";
             const auto m = read_meta(in(kId + "_clip02.mp4"));
             ASSERT_TRUE(m);
             EXPECT_EQ(m->events, meta(kId, "clip", 601.0).events);
         }},
        {"a torn record 8 days old and another game's valid record written 2 minutes later",
         [&] {
             record(kOther, kOther, std::nullopt, {replay_cut(kOther, 1, replay_name(2))});
             testkit::write_file(in(refused_name), content(refused_name).substr(0, 300));
             record(kId, kId, std::nullopt, {replay_cut(kId, 1, replay_name(1))});
             video(20, in(replay_name(1)));
             age(in(refused_name), 8 * kDay);
             age(in(kId + std::string(kPendingCutsSuffix)), 8 * kDay - 2min);
             age(in(replay_name(1)), 8 * kDay - 2min - 5s);
         },
         {"reprises-refusees/" + refused_name, "reprises-refusees/" + std::string(kSetAsideNote), kId + "_clip01.json",
          kId + "_clip01.mp4"},
         [&] {
             EXPECT_NEAR(duration(in(kId + "_clip01.mp4")), 10.0, 0.2) << "cut from its own replay file";
             const auto note = parse_set_aside_note(content("reprises-refusees/" + std::string(kSetAsideNote)));
             ASSERT_TRUE(note);
             EXPECT_TRUE(note->contains(refused_name)) << "its week counts from its move";
             EXPECT_TRUE(logged("reprise " + refused_name + " mise de côté avec 0 fichier(s) de replay dans "));
         }},
        {"the set-aside folder a link to a folder of the player's",
         [&] {
             fs::create_directories(outside() / "rangement");
             testkit::write_file(outside() / "rangement" / refused_name, "à moi");
             fs::create_directory_symlink(outside() / "rangement", in("reprises-refusees"));
             record(kOther, kOther, std::nullopt, {replay_cut(kOther, 1, replay_name(2))});
             testkit::write_file(in(refused_name), content(refused_name).substr(0, 400));
             video(20, in(replay_name(2)));
             age(in(refused_name), 8 * kDay);
             age(in(replay_name(2)), 8 * kDay + 1min);
             keep(replay_name(2));
             keep(refused_name);
         },
         {refused_name, replay_name(2), "reprises-refusees@"},
         [&] {
             EXPECT_TRUE(logged("reprise " + refused_name + " non mise de côté : reprises-refusees n'est pas un dossier du "
                                "programme (un lien ?), rien n'y est mis"));
         }},
        {"what an earlier version set aside 8 days ago, the move having kept the files' times: a week from now",
         [&] {
             fs::create_directories(in("reprises-refusees"));
             const auto aside = in("reprises-refusees");
             for (const auto& name : {refused_name, replay_name(3)}) {
                 testkit::write_file(aside / name, "mis de côté");
                 age(aside / name, 8 * kDay);
             }
         },
         {"reprises-refusees/" + refused_name, "reprises-refusees/" + replay_name(3),
          "reprises-refusees/" + std::string(kSetAsideNote)},
         [&] {
             EXPECT_FALSE(logged("effacé(s) de"));
             const auto note = parse_set_aside_note(content("reprises-refusees/" + std::string(kSetAsideNote)));
             ASSERT_TRUE(note);
             ASSERT_EQ(note->size(), 2u);
             for (const auto& [name, at] : *note) EXPECT_NEAR(double(at), double(now_ms()), 60'000.0) << name;
         }},
        {"what was set aside more than 7 days ago, beside what was not and a file of the player's",
         [&] {
             fs::create_directories(in("reprises-refusees"));
             const auto aside = in("reprises-refusees");
             for (const auto& name : {refused_name, replay_name(3)}) testkit::write_file(aside / name, "mis de côté");
             testkit::write_file(aside / (kId + std::string(kPendingCutsSuffix)), "mis de côté hier");
             testkit::write_file(aside / "notes.txt", "à moi");
             // The files' own times say nothing: a share may not let them be set.
             age(aside / "notes.txt", 8 * kDay);
             const auto now = now_ms();
             testkit::write_file(aside / std::string(kSetAsideNote),
                                 set_aside_note_text({{refused_name, now - 8 * 24 * 3600 * 1000ull},
                                                      {replay_name(3), now - 8 * 24 * 3600 * 1000ull},
                                                      {kId + std::string(kPendingCutsSuffix), now - 24 * 3600 * 1000ull}}));
         },
         {"reprises-refusees/" + kId + std::string(kPendingCutsSuffix), "reprises-refusees/notes.txt",
          "reprises-refusees/" + std::string(kSetAsideNote)},
         [&] {
             EXPECT_TRUE(logged("2 fichier(s) mis de côté il y a plus de 7 jours effacé(s) de " +
                                in("reprises-refusees").string() + " : " + refused_name + ", " + replay_name(3) + "\n"));
             const auto note = parse_set_aside_note(content("reprises-refusees/" + std::string(kSetAsideNote)));
             ASSERT_TRUE(note);
             EXPECT_EQ(note->size(), 1u) << "what went is no longer noted";
         }},
        {"the player's copy of a replay file, written just after a save never answered",
         [&] {
             PendingCut c = whole_cut(kId, 1, 110, 118);
             c.clip.reset();
             c.save = 1;
             c.asked = now_ms() - 60'000;
             c.file_end = 120;
             record(kId, kId, std::nullopt, {c});
             const auto copy = in("HALVO_replay_2026-03-01_21-05-11 (copie).mp4");
             video(20, copy);
             age(copy, 57s);
             keep("HALVO_replay_2026-03-01_21-05-11 (copie).mp4");
         },
         {"HALVO_replay_2026-03-01_21-05-11 (copie).mp4"},
         [&] {
             EXPECT_TRUE(logged(fmt::format("partie {} finie au démarrage : 0 clip(s) coupé(s) après l'arrêt du programme, "
                                            "1 perdu(s)\n",
                                            kId)));
         }},
        {"a clip cut in full before the kill, its replay file already gone",
         [&] {
             record(kId, kId, std::nullopt, {replay_cut(kId, 1, replay_name(1))});
             video(10, in(part));
             a_while_later();
         },
         {kId + "_clip01.json", kId + "_clip01.mp4"},
         [&] {
             EXPECT_NEAR(duration(in(kId + "_clip01.mp4")), 10.0, 0.2);
             const auto m = read_meta(in(kId + "_clip01.mp4"));
             ASSERT_TRUE(m);
             EXPECT_NEAR(m->seconds, 10.0, 0.2);
             EXPECT_TRUE(logged(fmt::format("partie {} finie au démarrage : 1 clip(s) coupé(s) après l'arrêt du programme, "
                                            "0 perdu(s)\n",
                                            kId)));
         }},
        {"a clip's torn working file, its replay file gone",
         [&] {
             record(kId, kId, std::nullopt, {replay_cut(kId, 1, replay_name(1))});
             testkit::write_file(in(part), "coupé à moitié");
             a_while_later();
         },
         {},
         [&] {
             EXPECT_TRUE(logged(fmt::format("partie {} finie au démarrage : 0 clip(s) coupé(s) après l'arrêt du programme, "
                                            "1 perdu(s)\n",
                                            kId)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(folder());
        testkit::write_file(outside() / "précieux.mp4", testkit::read_file(testkit::make_video(dir.path(), 10)));
        testkit::write_file(outside() / "mariage.mp4", testkit::read_file(testkit::make_video(dir.path(), 20)));
        kept_as_they_were.clear();
        c.lay_out();
        const auto player_before = outside_files();
        next_start();
        auto expected = c.left;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left(), expected);
        EXPECT_EQ(outside_files(), player_before);
        for (const auto& [name, was] : kept_as_they_were) EXPECT_TRUE(content(name) == was) << name << " changed";
        c.check();
        fs::remove_all(folder());
        fs::remove_all(outside());
        fs::create_directories(outside());
        fs::remove(logs.path() / "halvo.log");
        core::reset_log_for_tests();
        core::init_log(logs.path());
    }
}

}  // namespace
}  // namespace halvo::record

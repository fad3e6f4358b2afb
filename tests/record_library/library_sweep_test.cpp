// What an interrupted run left in the recordings folder: games still "live", whole videos without
// their description (readable or torn), and the sidecar's replay-buffer files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>

#include "core/log.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/library/library_sweep.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::library;
namespace fs = std::filesystem;

namespace {

class LibrarySweep : public ::testing::Test {
protected:
    LibrarySweep() {
        core::reset_log_for_tests();
        core::init_log(logs.path());
    }
    ~LibrarySweep() override { core::reset_log_for_tests(); }

    void summary(const std::string& session, bool live) {
        GameSummary s;
        s.session = session;
        s.champion = "Ahri";
        s.mode = "CLASSIC";
        s.startedAt = 1'772'400'000'000;
        s.gameLength = 754.0;
        s.events = game_marks();
        s.live = live;
        testkit::write_file(folder() / (session + ".partie.json"), game_summary_text(s));
    }
    // The marks of a game: the first one read before the game clock was known.
    static std::vector<EventMark> game_marks() {
        return {{EventKind::manual, std::nullopt}, {EventKind::kill, 312.5}, {EventKind::death, 498.0},
                {EventKind::objective, 611.25}};
    }
    std::optional<GameSummary> read_summary(const std::string& session) const {
        return parse_game_summary(testkit::read_file(folder() / (session + ".partie.json")));
    }
    fs::path folder() const { return dir.path() / "videos"; }
    fs::path video(const std::string& id) const { return folder() / (id + ".mp4"); }

    testkit::TempDir dir, logs;
};

void set_modified_seconds(const fs::path& file, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

}  // namespace

TEST_F(LibrarySweep, GamesLeftLiveAreClosedAndTheirWholeVideoDescribedWhenItReads) {
    fs::create_directories(folder());
    const auto fixture = testkit::make_video(dir.path(), 3);
    summary("HALVO_whole", true);  // the muxer completed the file, the program died before its end
    fs::copy_file(fixture, video("HALVO_whole"));
    summary("HALVO_torn", true);  // killed mid-file: no index
    testkit::write_file(video("HALVO_torn"), std::string(4096, '\0'));
    summary("HALVO_killed", true);  // the built-in engine killed mid-fragment: read up to its last whole one
    const auto fragmented = testkit::read_file(testkit::make_fixture(dir.path(), testkit::Fixture::fragmented));
    testkit::write_file(video("HALVO_killed"), fragmented.substr(0, fragmented.find("mdat", fragmented.rfind("moof")) + 500));
    summary("HALVO_novideo", true);
    summary("HALVO_busy", true);  // still being recorded or finished by this run
    summary("HALVO_described", true);
    fs::copy_file(fixture, video("HALVO_described"));
    Meta kept;
    kept.kind = "full";
    kept.session = "HALVO_described";
    kept.seconds = 2.0;
    kept.favorite = true;
    ASSERT_EQ(write_meta(video("HALVO_described"), kept), std::nullopt);
    summary("HALVO_done", false);
    summary("vacances", true);  // not a name this program gives
    // Written before this run: the sweep tells a file still being written by its recent changes.
    for (const char* id : {"HALVO_whole", "HALVO_torn", "HALVO_killed", "HALVO_described"})
        set_modified_seconds(video(id), 1'772'400'000);
    // Still written by a live process: one that holds the sidecar's lock (its last change long
    // ago, as a muxer between fragments), one without (a muxer whose sidecar was killed).
    summary("HALVO_locked", true);
    fs::copy_file(fixture, video("HALVO_locked"));
    set_modified_seconds(video("HALVO_locked"), 1'772'400'000);
    const int writer = ::open(video("HALVO_locked").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    summary("HALVO_growing", true);
    fs::copy_file(fixture, video("HALVO_growing"));
    BusyGames busy;
    busy.mark("HALVO_busy");

    EXPECT_EQ(close_abandoned_games(folder(), busy), (std::vector<std::string>{"HALVO_growing", "HALVO_locked"}));
    ::close(writer);
    // Looked at again once its writer let go: put away like the others.
    EXPECT_EQ(close_abandoned_games(folder(), busy), (std::vector<std::string>{"HALVO_growing"}));

    struct Expect {
        const char* session;
        bool live;
    };
    for (const auto& e : {Expect{"HALVO_whole", false}, Expect{"HALVO_torn", false}, Expect{"HALVO_killed", false},
                          Expect{"HALVO_locked", false},
                          Expect{"HALVO_novideo", false},
                          Expect{"HALVO_busy", true}, Expect{"HALVO_described", false}, Expect{"HALVO_done", false},
                          Expect{"vacances", true}, Expect{"HALVO_growing", true}}) {
        const auto s = read_summary(e.session);
        ASSERT_TRUE(s) << e.session;
        EXPECT_EQ(s->live, e.live) << e.session;
        EXPECT_EQ(s->gameLength, 754.0) << e.session;
        EXPECT_EQ(s->champion, "Ahri") << e.session;
    }

    const auto whole = read_meta(video("HALVO_whole"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->kind, "full");
    EXPECT_EQ(whole->session, "HALVO_whole");
    EXPECT_EQ(whole->champion, "Ahri");
    EXPECT_EQ(whole->mode, "CLASSIC");
    EXPECT_EQ(whole->startedAt, 1'772'400'000'000u);
    EXPECT_NEAR(whole->seconds, 3.0, 0.05);
    EXPECT_EQ(whole->events, game_marks()) << "the game's marks come from its summary";
    EXPECT_EQ(whole->kinds, (std::vector<EventKind>{EventKind::manual, EventKind::kill, EventKind::death, EventKind::objective}));
    EXPECT_EQ(whole->gameTime, 312.5);
    EXPECT_EQ(read_meta(video("HALVO_described")), kept) << "a description is never rewritten";
    EXPECT_TRUE(read_meta(video("HALVO_locked"))) << "described once its writer let go";
    EXPECT_FALSE(read_meta(video("HALVO_growing"))) << "described while still written";
    // The killed recording plays its whole fragments, and its header now says how long that is.
    const auto killed = read_meta(video("HALVO_killed"));
    ASSERT_TRUE(killed);
    EXPECT_NEAR(killed->seconds, 3.0, 0.05);
    const auto header = testkit::read_file(video("HALVO_killed"));
    EXPECT_NEAR(double(testkit::get_be32(header, header.find("mvhd") + 20)), 3000.0, 50.0) << "milliseconds";
    // The torn file is kept, undescribed, and the listing says it is damaged.
    EXPECT_EQ(fs::file_size(video("HALVO_torn")), 4096u);
    EXPECT_FALSE(read_meta(video("HALVO_torn")));
    const auto listing = library_listing(folder(), std::nullopt, {});
    std::map<std::string, bool> damaged;
    for (const auto& item : listing["items"]) damaged[item["id"]] = item["damaged"];
    EXPECT_EQ(damaged, (std::map<std::string, bool>{{"HALVO_described", false},
                                                     {"HALVO_growing", false},
                                                     {"HALVO_killed", false},
                                                     {"HALVO_locked", false},
                                                     {"HALVO_torn", true},
                                                     {"HALVO_whole", false}}));
    // A summary still saying "live" is a game in progress only while a session holds it.
    std::map<std::string, bool> live;
    const auto games = library_listing(folder(), std::nullopt, {"HALVO_busy"})["games"];
    for (const auto& game : games) live[game["session"]] = game["live"];
    EXPECT_EQ(live, (std::map<std::string, bool>{{"HALVO_busy", true},
                                                  {"HALVO_described", false},
                                                  {"HALVO_growing", false},
                                                  {"HALVO_killed", false},
                                                  {"HALVO_locked", false},
                                                  {"HALVO_torn", false},
                                                  {"HALVO_whole", false}}));
    EXPECT_NE(testkit::read_file(logs.path() / "halvo.log").find("[WARN] vidéo endommagée gardée : " + video("HALVO_torn").string()),
              std::string::npos);
}

TEST_F(LibrarySweep, ReplayFilesOfEarlierRunsGo) {
    fs::create_directories(folder());
    const long started = 1'800'000'000;
    struct Case {
        const char* name;
        long modified;
        bool stays;
    };
    const Case cases[] = {
        {"HALVO_replay_2026-03-01_21-05-10.mp4", started - 3600, false},
        {"HALVO_replay_2026-03-01_22-00-00.mp4", started + 5, true},  // a save of this run
        {"HALVO_replay_2026-03-01_21-05-11.mkv", started - 3600, true},
        {"HALVO_2026-03-01_21-05-09.mp4", started - 3600, true},
        {"vacances.mp4", started - 3600, true},
        // The player's copy of a replay file, named like one.
        {"HALVO_replay_2026-03-01_21-05-10 (copie).mp4", started - 3600, true},
    };
    for (const auto& c : cases) {
        testkit::write_file(folder() / c.name, "data");
        set_modified_seconds(folder() / c.name, c.modified);
    }
    fs::create_directories(folder() / "HALVO_replay_dossier.mp4");
    // A link under a replay file's name, to a file of the player's elsewhere.
    testkit::write_file(dir.path() / "film.mp4", "à garder");
    fs::create_symlink(dir.path() / "film.mp4", folder() / "HALVO_replay_2026-03-01_21-05-12.mp4");
    remove_stale_replay_files(folder(), static_cast<std::uint64_t>(started) * 1000);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder() / c.name), c.stays) << c.name;
    EXPECT_TRUE(fs::is_directory(folder() / "HALVO_replay_dossier.mp4"));
    EXPECT_TRUE(fs::is_symlink(folder() / "HALVO_replay_2026-03-01_21-05-12.mp4"));
    EXPECT_EQ(testkit::read_file(dir.path() / "film.mp4"), "à garder");
    EXPECT_NE(testkit::read_file(logs.path() / "halvo.log")
                  .find("[INFO] 1 fichier(s) de replay d'une session passée effacé(s) : HALVO_replay_2026-03-01_21-05-10.mp4\n"),
              std::string::npos);
}

// What an ending left under the names the program works under goes at the next start, and only
// that: never a session's own file under way, never a player's file named like one, never through
// a link.
TEST_F(LibrarySweep, StaleWorkingFilesOnlyOursAndOnlyWhenNoSessionWritesThem) {
    fs::create_directories(folder());
    const std::vector<std::string> busy = {"HALVO_2026-03-01_21-05-09"};
    const std::string other_run = std::to_string(::getpid() + 1);
    const std::string this_run = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool stale;
    };
    const std::vector<Case> cases = {
        {"HALVO_2026-01-01_10-00-00_clip01.part", true},
        {"HALVO_2026-01-01_10-00-00.fin.mp4", true},
        {"HALVO_2026-03-01_21-05-09_clip02.part", false},
        // The next free working name, where something else stood at the first.
        {"HALVO_2026-01-01_10-00-00_clip01.2.part", true},
        {"HALVO_2026-03-01_21-05-09_clip02.3.part", false},
        {"HALVO_2026-01-01_10-00-00_clip01.x2.part", false},
        {"HALVO_2026-03-01_21-05-09.fin.mp4", false},
        {"HALVO_2026-03-01_21-05-09-2.fin.mp4", true},
        {"HALVO_2026-01-01_10-00-00.mp4", false},
        {"holiday.fin.mp4", false},
        {"other.part", false},
        // The player's files named like ours.
        {"HALVO_2026-01-01_10-00-00_clip01 (copie).part", false},
        {"HALVO_notes.part", false},
        {"HALVO_replay_2026-01-01_10-00-00.fin.mp4", false},
        // Interrupted writes of a description, a summary, a record and a deletion mark.
        {"HALVO_2026-01-01_10-00-00_clip01.json." + other_run + "-3.tmp", true},
        {"HALVO_2026-01-01_10-00-00.partie.json." + other_run + "-0.tmp", true},
        {"HALVO_2026-01-01_10-00-00-2.reprise.json." + other_run + "-12.tmp", true},
        {"HALVO_2026-01-01_10-00-00_clip03.supprime." + other_run + "-1.tmp", true},
        {"HALVO_2026-03-01_21-05-09.json." + other_run + "-4.tmp", false},  // a game under way
        {"HALVO_2026-01-01_10-00-00.json." + this_run + "-5.tmp", false},   // a write of this run
        {"HALVO_2026-01-01_10-00-00.json.tmp", false},
        {"notes.json." + other_run + "-1.tmp", false},
        {"HALVO_2026-01-01_10-00-00.json." + other_run + "-1.tmp.bak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(stale_working_file(c.name, busy), c.stale) << c.name;

    for (const auto& c : cases) testkit::write_file(folder() / c.name, "x");
    fs::create_directory(folder() / "HALVO_2026-01-01_10-00-00_clip04.part");
    testkit::write_file(dir.path() / "précieux.mp4", "à garder");
    fs::create_symlink(dir.path() / "précieux.mp4", folder() / "HALVO_2026-01-01_10-00-00_clip05.part");
    BusyGames games;
    games.mark(busy[0]);
    remove_stale_working_files(folder(), games);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder() / c.name), !c.stale) << c.name;
    EXPECT_TRUE(fs::is_directory(folder() / "HALVO_2026-01-01_10-00-00_clip04.part"));
    EXPECT_TRUE(fs::is_symlink(folder() / "HALVO_2026-01-01_10-00-00_clip05.part"));
    EXPECT_EQ(testkit::read_file(dir.path() / "précieux.mp4"), "à garder");
    EXPECT_NE(testkit::read_file(logs.path() / "halvo.log")
                  .find("[INFO] 8 fichier(s) de travail laissé(s) par un arrêt effacé(s) : HALVO_2026-01-01_10-00-00-2.reprise.json."),
              std::string::npos);
    remove_stale_working_files(folder() / "gone", games);  // a vanished folder is no error
}

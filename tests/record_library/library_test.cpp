/*
 * Checks the video library of the recorder by running its commands against real files in a
 * temporary folder. The fixture wires a headless app to a dispatcher and a shared control object,
 * so a test writes videos, descriptions and summaries, sends a command through the app, then reads
 * both the JSON answer and what is left on disk. Folder settings, the current recording and busy
 * marks reach the commands through that control object. A derived fixture also puts shell scripts
 * on PATH in place of the desktop programs. A few tests call name checks, pruning and the busy
 * counter directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/dispatcher.hpp"
#include "core/log.hpp"
#include "record/library/folder_picker.hpp"
#include "record/library/library.hpp"
#include "record/library/library_commands.hpp"
#include "record/library/video_id.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using record::state::EventKind;
using record::library::Meta;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kGiB = 1073741824;

// Builds a clip description in which game_time decides three fields at once: with a value there is
// one kill event at that moment and gameTime repeats it, without one the event lists stay empty
// and gameTime is null. The listing test uses both forms to check the order inside a game.
Meta described(std::string session, std::uint64_t started_at, std::optional<double> game_time, bool favorite = false) {
    Meta m;
    m.kind = "clip";
    m.session = std::move(session);
    m.mode = "CLASSIC";
    m.startedAt = started_at;
    m.seconds = 11.0;
    if (game_time) {
        m.kinds = {EventKind::kill};
        m.events = {{EventKind::kill, game_time}};
    }
    m.gameTime = game_time;
    m.favorite = favorite;
    return m;
}

// Dates a video that has no description, since the library then falls back to the file's time. The
// argument is in seconds while the library reports milliseconds: 1 here is listed as startedAt
// 1000. The function must return void because ASSERT_EQ leaves it with a bare return.
void set_modified_seconds(const fs::path& file, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

// Fixture in which commands take the same route as in the program: app.call goes through the
// invoke hook to the dispatcher, which runs the registered library command. Each test gets its own
// temporary folder and control object, so nothing carries over between tests.
class Library : public ::testing::Test {
protected:
    // hooks() runs while app is being built, before control and folder exist. That works because
    // it only stores a lambda holding this, and the lambda is first run by a later app.call.
    Library() : app({}, hooks()) {
        // The control object is shared, not handed over: the test keeps its own pointer, and a
        // setting changed through it is what the next command sees.
        app.states().manage(control);
        record::library::register_library_commands(dispatcher);
        // The accented directory name makes the path leave plain ASCII, so listings and deletions
        // are also tried on such a path. The folder is not created here; video() does it, or the
        // command under test.
        folder = dir / "Vidéos" / "HALVO";
        std::lock_guard lock(control->default_folder_mutex);
        control->default_folder = folder;
    }
    shell::AppHooks hooks() {
        shell::AppHooks h;
        h.invoke = [this](shell::App& a, shell::CommandRequest r) { return dispatcher.invoke(a, std::move(r)); };
        return h;
    }
    // Takes the mutex for the length of the assignment only, so a command called afterwards does
    // not run with it held. The value is stored as given, blanks included, because trimming is
    // part of what the tests check.
    void set_folder_setting(const std::string& value) {
        std::lock_guard lock(control->settings_mutex);
        control->settings.folder = value;
    }
    // Leaves the library without a fallback. As the setting starts out empty in the fixture, no
    // recordings folder can be found after this unless a test sets one.
    void clear_default() {
        std::lock_guard lock(control->default_folder_mutex);
        control->default_folder.reset();
    }
    // A video of `bytes` bytes (sparse, so gigabytes cost nothing), with its description if given.
    void video(const std::string& id, std::uint64_t bytes, const std::optional<Meta>& meta = std::nullopt) {
        fs::create_directories(folder);
        testkit::write_file(folder / (id + ".mp4"), "");
        // Growing an empty file changes its reported size without writing data. The size is what
        // the library adds up, so a 4 GiB video behaves like a real one for the limit.
        fs::resize_file(folder / (id + ".mp4"), bytes);
        // The description is written by the library's own function, next to the video under the
        // same stem with a .json extension. Without one the library treats the file as a whole
        // recording.
        if (meta) {
            ASSERT_EQ(record::library::write_meta(folder / (id + ".mp4"), *meta), std::nullopt);
        }
    }
    // Writes the summary of a game under the name the library looks for, session plus
    // .partie.json. The text comes from the library's own serializer, so these tests follow a
    // change of format by themselves.
    void summary(const std::string& session, std::uint64_t started_at, bool live) {
        record::library::GameSummary s;
        s.session = session;
        s.startedAt = started_at;
        s.live = live;
        testkit::write_file(folder / (session + ".partie.json"), record::library::game_summary_text(s));
    }
    // Returns the ids in the order of the answer, which the tests compare as such. It is not a
    // pure read: the record_library command also deletes summaries of finished games that have no
    // video left, and the busy-game test counts on that.
    std::vector<std::string> listed_ids() {
        const auto answer = app.call("record_library", "{}");
        EXPECT_TRUE(answer.ok) << answer.payload;
        // Kept in a variable: a range over a member of a temporary would outlive the temporary.
        const auto result = common::json::parse(answer.payload);
        std::vector<std::string> ids;
        for (const auto& item : result["items"]) ids.push_back(item["id"]);
        return ids;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before a test compares
        // them.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so dispatcher exists before the app whose hook uses it and outlives that app, and
    // the temporary folder is the last to go.
    testkit::TempDir dir;
    core::Dispatcher dispatcher;
    shell::HeadlessApp app;
    std::shared_ptr<record::state::RecordControl> control = std::make_shared<record::state::RecordControl>();
    fs::path folder;
};

// ---------------------------------------------------------------------------------------------

TEST(VideoId, OnlyPlainNamesPass) {
    // The pairs are chosen so that ours implies valid: a row may be valid without being ours, as
    // holiday is, but no row is ours without being valid.
    struct Case {
        std::string id;
        bool valid;
        bool ours;  // a name this program gives its recordings and clips
    } cases[] = {
        {"HALVO_2026-03-01_21-05-09", true, true},
        {"HALVO_2026-03-01_21-05-09_clip01", true, true},
        {"HALVO_2026-03-01_21-05-09-2", true, true},
        {"HALVO_replay_2026-03-01_21-05-09", true, false},
        {"holiday", true, false},
        {"x", true, false},
        {"-_", true, false},
        {std::string(80, 'a'), true, false},
        {"HALVO_" + std::string(74, '9'), true, true},
        {"HALVO_" + std::string(75, '9'), false, false},
        {"", false, false},
        {"..", false, false},
        {"../x", false, false},
        {"..\\x", false, false},
        {"a/b", false, false},
        {"/etc", false, false},
        {"a.b", false, false},
        {"a b", false, false},
        {"HALVO_é", false, false},
        {"C:x", false, false},
        {std::string("a\0b", 3), false, false},
    };
    // The length limit is met from both sides: HALVO_ has 6 characters, so 74 nines give 80 and
    // pass, while 75 give 81 and fail. The row with a zero byte passes its length, 3, because a
    // plain literal would stop at the zero and test only the letter a.
    for (const auto& c : cases) {
        EXPECT_EQ(record::library::valid_video_id(c.id), c.valid) << c.id;
        EXPECT_EQ(record::library::library_video_id(c.id), c.ours) << c.id;
    }
    EXPECT_EQ(record::library::video_path("/v", "HALVO_a"), fs::path("/v/HALVO_a.mp4"));
}

// The setting wins only when it is an absolute path once the blanks around it are removed. Empty,
// blank and relative values fall back to the default folder, and without a default they give no
// folder at all, as the last row shows.
TEST_F(Library, RecordingsFolderFromTheSettingElseTheDefault) {
    struct Case {
        std::string setting;
        bool with_default;
        std::optional<fs::path> expected;
    } cases[] = {
        {"", true, folder},
        {"   ", true, folder},
        {"Videos", true, folder},
        {"./clips", true, folder},
        {"  /srv/clips/HALVO \t", true, fs::path("/srv/clips/HALVO")},
        {"/srv/clips", false, fs::path("/srv/clips")},
        {"relative", false, std::nullopt},
    };
    for (const auto& c : cases) {
        set_folder_setting(c.setting);
        {
            // The inner block ends the lock before recordings_folder is called, so that the call,
            // which needs this same field, does not run while the test holds the mutex.
            std::lock_guard lock(control->default_folder_mutex);
            control->default_folder = c.with_default ? std::optional(folder) : std::nullopt;
        }
        EXPECT_EQ(record::library::recordings_folder(*control), c.expected) << "'" << c.setting << "'";
    }
}

TEST_F(Library, FolderChooserStartsAtTheFolderTheLibraryUses) {
    const fs::path chosen = dir / "Clips";
    // Both candidate folders exist, so the result depends on the setting alone and not on which
    // folder happens to be there.
    fs::create_directories(chosen);
    fs::create_directories(folder);
    struct Case {
        std::string setting;
        std::optional<fs::path> start;
    } cases[] = {
        {chosen.string(), chosen},
        // Trimmed like the library's folder.
        {"  " + chosen.string() + " \t", chosen},
        // A relative setting is not the recordings folder, even when it names an existing folder
        // (the working folder here): the default one is.
        {".", folder},
        {"", folder},
    };
    for (const auto& c : cases) {
        set_folder_setting(c.setting);
        EXPECT_EQ(record::library::picker_start_folder(*control), c.start) << "'" << c.setting << "'";
    }
}

// The ids used here are well formed, so a refused name cannot be the reason for the answer. The
// listing has its own wording for the missing folder; delete, favourite and reveal share another.
TEST_F(Library, WithoutAnyFolderTheCommandsSaySo) {
    clear_default();
    EXPECT_EQ(app.call("record_library", "{}").payload, "dossier des vidéos introuvable");
    EXPECT_EQ(app.call("record_delete", R"({"id":"HALVO_a"})").payload, "dossier absent");
    EXPECT_EQ(app.call("record_favorite", R"({"id":"HALVO_a","value":true})").payload, "dossier absent");
    EXPECT_EQ(app.call("record_reveal", R"({"id":null})").payload, "dossier absent");
}

// Builds one folder holding everything the listing has to tell apart, then checks a single answer
// in full: the order of the videos, the bytes used, the fields of one described and one
// undescribed video, the games, and which summaries survived.
TEST_F(Library, ListingShowsOurVideosInLibraryOrderWithTheirGames) {
    // Three videos share a game and a start, so only the game time and then the id can order them.
    // B has no game time and comes first; A and D tie at 50.0 and follow by id.
    video("HALVO_A", 3, described("HALVO_S1", 2000, 50.0));
    video("HALVO_B", 5, described("HALVO_S1", 2000, std::nullopt));
    video("HALVO_D", 11, described("HALVO_S1", 2000, 50.0));
    video("HALVO_C", 7);  // no description: a whole recording dated by its file
    // Makes HALVO_C the oldest by far. With the time of its creation it would sort ahead of all
    // the others, whose starts are small numbers.
    set_modified_seconds(folder / "HALVO_C.mp4", 1);
    video("HALVO_new", 13, described("HALVO_new", 9000, 1.5, true));
    video("HALVO_cur", 17, described("HALVO_cur", 99999, std::nullopt));
    // Marks the file as still being written. It has the latest start and would head the list, but
    // must be missing from items and from usedBytes, while its game still shows up among the
    // games.
    record::library::set_current_recording(*control, "HALVO_cur");
    // Files that are not library videos.
    for (const char* other : {"HALVO_replay_2026-03-01_21-05-09.mp4", "holiday.mp4", "HALVO_a.MP4", "HALVO_a b.mp4",
                              "HALVO_a.b.mp4", "HALVO_A.json.mp4", "notes.txt"})
        testkit::write_file(folder / other, "data");
    // Six characters of prefix and 75 more make 81, one above the longest id accepted.
    testkit::write_file(folder / ("HALVO_" + std::string(75, 'x') + ".mp4"), "data");
    // The next three have acceptable names, so it is what they are that keeps them out: an empty
    // file, a directory and a link to a video that is already listed.
    testkit::write_file(folder / "HALVO_empty.mp4", "");
    fs::create_directories(folder / "HALVO_dir.mp4");
    fs::create_symlink(folder / "HALVO_A.mp4", folder / "HALVO_link.mp4");
    // Game summaries: kept with a video, kept while live, deleted when finished and alone.
    summary("HALVO_S1", 2000, false);
    summary("HALVO_live", 3000, true);
    summary("HALVO_gone", 4000, false);
    summary("HALVO_cur", 99999, true);
    summary("holiday", 5000, false);
    testkit::write_file(folder / "HALVO_torn.partie.json", "{\"session\":");

    const auto answer = app.call("record_library", "{}");
    ASSERT_TRUE(answer.ok) << answer.payload;
    const auto result = common::json::parse(answer.payload);
    // rfind with position 0 can match only at the very start, so this checks that the answer
    // begins with the folder, without searching the rest.
    EXPECT_EQ(answer.payload.rfind("{\"folder\":", 0), 0u);
    EXPECT_EQ(result["folder"], folder.string());
    std::vector<std::string> ids;
    for (const auto& item : result["items"]) ids.push_back(item["id"]);
    // Newest start first: 9000, then the three at 2000, then HALVO_C, whose file time of 1 second
    // counts as 1000.
    EXPECT_EQ(ids, (std::vector<std::string>{"HALVO_new", "HALVO_B", "HALVO_A", "HALVO_D", "HALVO_C"}));
    EXPECT_EQ(result["usedBytes"], 13u + 5 + 3 + 11 + 7) << "the video being written is not counted";

    const auto& c = result["items"][4];
    EXPECT_EQ(c["kind"], "full");
    EXPECT_EQ(c["session"], "HALVO_C");
    EXPECT_EQ(c["startedAt"], 1000u);
    EXPECT_EQ(c["seconds"], 0.0);
    EXPECT_EQ(c["path"], (folder / "HALVO_C.mp4").string());
    EXPECT_EQ(c["bytes"], 7u);
    EXPECT_EQ(c["damaged"], true) << "undescribed and unreadable";
    EXPECT_TRUE(c["champion"].is_null() && c["gameTime"].is_null() && c["startGameTime"].is_null());
    // The whole text is compared, so an added, renamed or dropped field fails here even if no
    // other check names it. Fields without a value must be present as null.
    EXPECT_EQ(common::dump_json(result["items"][0]),
              R"({"bytes":13,"champion":null,"damaged":false,"events":[{"gameTime":1.5,"kind":"kill"}],"favorite":true,)"
              R"("gameTime":1.5,"id":"HALVO_new","kind":"clip","kinds":["kill"],"mode":"CLASSIC","path":")" +
                  (folder / "HALVO_new.mp4").string() +
                  R"(","seconds":11.0,"session":"HALVO_new","startGameTime":null,"startedAt":9000})");

    std::vector<std::string> sessions;
    for (const auto& g : result["games"]) sessions.push_back(g["session"]);
    // Also newest first: 99999, 3000, 2000. HALVO_S1 is finished but stays because it has videos,
    // and HALVO_cur stays although its only video is left out of the items.
    EXPECT_EQ(sessions, (std::vector<std::string>{"HALVO_cur", "HALVO_live", "HALVO_S1"}));
    // Its summary says "live", but no session holds the game: it is not in progress.
    EXPECT_EQ(common::dump_json(result["games"][1]),
              R"({"champion":null,"events":[],"gameLength":0.0,"kda":null,"live":false,"mode":"",)"
              R"("session":"HALVO_live","startedAt":3000})");
    EXPECT_FALSE(fs::exists(folder / "HALVO_gone.partie.json"));
    EXPECT_TRUE(fs::exists(folder / "holiday.partie.json")) << "a file we did not write is never deleted";
    // The text of this summary is cut off, so it cannot be known whether its game is over; the
    // file is left alone and its game is not listed.
    EXPECT_TRUE(fs::exists(folder / "HALVO_torn.partie.json"));
    EXPECT_TRUE(fs::exists(folder / "holiday.mp4"));
}

TEST_F(Library, ListingCreatesTheFolderAndGrantsOnlyItsVideos) {
    set_folder_setting(" " + (dir / "chosen").string() + " ");
    ASSERT_TRUE(app.call("record_library", "{}").ok);
    ASSERT_TRUE(fs::is_directory(dir / "chosen"));
    // The second call meets a folder that already exists and is already granted, and must succeed
    // just like the one that created it.
    ASSERT_TRUE(app.call("record_library", "{}").ok);
    struct Case {
        fs::path file;
        bool served;
    } cases[] = {
        {dir / "chosen" / "HALVO_2026-03-01_21-05-09.mp4", true},
        {dir / "chosen" / "HALVO_2026-03-01_21-05-09.json", false},
        {dir / "chosen" / "HALVO_x.partie.json", false},
        {dir / "chosen" / "a.b.mp4", false},
        {dir / "chosen" / "sub" / "HALVO_x.mp4", false},
        {dir / "HALVO_x.mp4", false},
        {dir / "chosen2" / "HALVO_x.mp4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(app.asset_allowed(c.file), c.served) << c.file;

    // Reached through a link, the folder is granted under both spellings.
    fs::create_symlink(dir / "chosen", dir / "link");
    set_folder_setting((dir / "link").string());
    ASSERT_TRUE(app.call("record_library", "{}").ok);
    EXPECT_TRUE(app.asset_allowed(dir / "link" / "HALVO_x.mp4"));
    EXPECT_TRUE(app.asset_allowed(dir / "chosen" / "HALVO_x.mp4"));

    // Granting also works without a listing. The first call repeats a grant already made; the
    // second, after the setting has changed, has to create the new folder and open it.
    record::library::grant_recordings_folder(app, *control);
    set_folder_setting((dir / "third").string());
    record::library::grant_recordings_folder(app, *control);
    EXPECT_TRUE(fs::is_directory(dir / "third"));
    EXPECT_TRUE(app.asset_allowed(dir / "third" / "HALVO_x.mp4"));
}

TEST_F(Library, FavouriteRewritesTheDescription) {
    video("HALVO_A", 3, described("HALVO_A", 1, 2.0));
    video("HALVO_bare", 3);
    ASSERT_TRUE(app.call("record_favorite", R"({"id":"HALVO_A","value":true})").ok);
    auto meta = record::library::read_meta(folder / "HALVO_A.mp4");
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->favorite);
    auto expected = described("HALVO_A", 1, 2.0, true);
    // Comparing the whole description shows that the rewrite changed the favourite flag and kept
    // the session, mode, start, length and events.
    EXPECT_EQ(*meta, expected);
    ASSERT_TRUE(app.call("record_favorite", R"({"id":"HALVO_A","value":false})").ok);
    EXPECT_FALSE(record::library::read_meta(folder / "HALVO_A.mp4")->favorite);

    // A video without a description cannot become a favourite, and the refusal must not leave a
    // new description file behind.
    EXPECT_EQ(app.call("record_favorite", R"({"id":"HALVO_bare","value":true})").payload, "fiche absente");
    EXPECT_FALSE(fs::exists(folder / "HALVO_bare.json"));
    for (const char* id : {"../HALVO_A", "..", "a/b", ""})
        EXPECT_EQ(app.call("record_favorite", common::json{{"id", id}, {"value", true}}.dump()).payload, "nom refusé");
}

// The rows run in order on the same files, and some depend on it: HALVO_A is deleted by the first
// row, so the third finds it gone. Expected names are in alphabetical order, matching the sort
// applied to what was removed.
TEST_F(Library, DeleteRemovesOnlyVideosTheLibraryLists) {
    const fs::path other = dir / "web";  // a folder of another program, chosen as recordings folder
    struct Case {
        const char* what;
        fs::path folder;
        std::string id;
        std::string answer;  // "" for success
        std::vector<std::string> removed;
    } cases[] = {
        {"our video with its description", folder, "HALVO_A", "", {"HALVO_A.json", "HALVO_A.mp4"}},
        {"our video without description", folder, "HALVO_bare", "", {"HALVO_bare.mp4"}},
        {"already gone", folder, "HALVO_A", "suppression : No such file or directory (os error 2)", {}},
        {"a description without its video stays", folder, "HALVO_lone", "suppression : No such file or directory (os error 2)", {}},
        {"the user's own video", folder, "vacances", "nom refusé", {}},
        {"the sidecar's replay buffer", folder, "HALVO_replay_1", "nom refusé", {}},
        {"a link is not one of our files", folder, "HALVO_link", "nom refusé", {}},
        {"a folder is not one of our files", folder, "HALVO_dir", "nom refusé", {}},
        {"another program's file", other, "package", "nom refusé", {}},
        {"a path", folder, "../x", "nom refusé", {}},
        {"a Windows path", folder, "..\\x", "nom refusé", {}},
        {"dots", folder, "..", "nom refusé", {}},
        {"a climbing path", folder, "x/../../x", "nom refusé", {}},
        {"nothing", folder, "", "nom refusé", {}},
    };
    video("HALVO_A", 3, described("HALVO_A", 1, 2.0));
    video("HALVO_bare", 3);
    // A description on its own. Deletion must fail on the missing video and keep this file, so the
    // description cannot be removed before the video is known to be there.
    testkit::write_file(folder / "HALVO_lone.json", "{}");
    for (const char* name : {"vacances.mp4", "vacances.json", "HALVO_replay_1.mp4", "HALVO_replay_1.json"})
        testkit::write_file(folder / name, "user data");
    testkit::write_file(dir / "elsewhere.mp4", "user data");
    fs::create_symlink(dir / "elsewhere.mp4", folder / "HALVO_link.mp4");
    fs::create_directories(folder / "HALVO_dir.mp4");
    fs::create_directories(other);
    for (const char* name : {"package.json", "package.mp4"}) testkit::write_file(other / name, "{}");
    testkit::write_file(dir / "x.mp4", "outside");
    testkit::write_file(dir / "x.json", "outside");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows on the usual folder leave the setting empty and go through the default one; only
        // the row about another program's folder sets a path.
        set_folder_setting(c.folder == folder ? "" : c.folder.string());
        std::vector<fs::path> before;
        // The snapshot covers the whole temporary directory and not just the library, so a file
        // lost outside the recordings folder would show up in removed as well.
        for (const auto& f : fs::recursive_directory_iterator(dir.path())) before.push_back(f.path());
        const auto answer = app.call("record_delete", common::json{{"id", c.id}}.dump());
        EXPECT_EQ(answer.ok ? "" : answer.payload, c.answer);
        std::vector<std::string> removed;
        // A path counts as removed only when the entry itself is gone. The status is taken without
        // following links, so HALVO_link.mp4 is judged as a link and not by the file it points to.
        for (const auto& f : before)
            if (!fs::exists(fs::symlink_status(f))) removed.push_back(f.filename().string());
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(removed, c.removed);
    }
    EXPECT_TRUE(fs::exists(dir / "elsewhere.mp4"));
}

// A clip of a game whose record a later start may still finish is marked before it goes, so that
// an ending right after cannot bring it back; a deletion refused or failed leaves no mark.
TEST_F(Library, DeletingAClipOfAGameWithARecordMarksItFirst) {
    const std::string game = "HALVO_G";
    video(game + "_clip01", 3);
    // The record of the game on disk. Its name adds -2 to the game, while the names of the clips
    // do not.
    testkit::write_file(folder / (game + "-2.reprise.json"), "{}");
    testkit::write_file(dir / "elsewhere.mp4", "user data");
    // A clip name that is really a link. It passes the check on names and is refused for what it
    // is, and that refusal has to come without leaving a mark.
    fs::create_symlink(dir / "elsewhere.mp4", folder / (game + "_clip02.mp4"));
    struct Case {
        std::string id;
        std::string answer;  // "" for success
        bool marked;
    } cases[] = {
        {game + "_clip01", "", true},
        {game + "_clip02", "nom refusé", false},
        {game + "_clip03", "suppression : No such file or directory (os error 2)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto answer = app.call("record_delete", common::json{{"id", c.id}}.dump());
        EXPECT_EQ(answer.ok ? "" : answer.payload, c.answer);
        // The mark is a file beside the clip, named after it with a .supprime extension. It has to
        // outlast the successful deletion of the first row and be absent after the refusal and the
        // failure of the other two.
        EXPECT_EQ(fs::exists(folder / (c.id + ".supprime")), c.marked);
    }
    EXPECT_TRUE(fs::is_symlink(folder / (game + "_clip02.mp4")));
}

// The log says what went and why: the folder's size, the limit, each video deleted.
TEST_F(Library, PruningDeletesTheOldestOrdinaryVideosDownToTheLimit) {
    testkit::TempDir logs;
    core::reset_log_for_tests();
    core::init_log(logs.path());
    struct Case {
        const char* what;
        std::uint64_t limit;
        std::optional<std::string> current;
        std::vector<std::string> kept;
        std::string logged;  // empty: nothing
    } cases[] = {
        {"12 GiB: the two oldest ordinary videos go", 12 * kGiB, std::nullopt,
         {"HALVO_1fav", "HALVO_4", "HALVO_5"},
         "[INFO] bibliothèque au-delà de sa limite (20.00 Gio sur 12.00 Gio) : 2 vidéo(s) effacée(s), 8.00 Gio "
         "(HALVO_2, HALVO_3), reste 12.00 Gio\n"},
        {"the player's limit not known: nothing goes", record::library::kNoLimitKnown, std::nullopt,
         {"HALVO_1fav", "HALVO_2", "HALVO_3", "HALVO_4", "HALVO_5"}},
        {"10 GiB: three go, the favourite stays", 10 * kGiB, std::nullopt, {"HALVO_1fav", "HALVO_5"},
         "[INFO] bibliothèque au-delà de sa limite (20.00 Gio sur 10.00 Gio) : 3 vidéo(s) effacée(s), 12.00 Gio "
         "(HALVO_2, HALVO_3, HALVO_4), reste 8.00 Gio\n"},
        {"under the limit: nothing goes", 20 * kGiB, std::nullopt, {"HALVO_1fav", "HALVO_2", "HALVO_3", "HALVO_4", "HALVO_5"}},
        {"only favourites left: the folder stays above", 0, std::nullopt, {"HALVO_1fav"},
         "[INFO] bibliothèque au-delà de sa limite (20.00 Gio sur 0.00 Gio) : 4 vidéo(s) effacée(s), 16.00 Gio "
         "(HALVO_2, HALVO_3, HALVO_4, HALVO_5), reste 4.00 Gio\n"},
        {"the video being written is kept and counted", 12 * kGiB, std::string("HALVO_2"),
         {"HALVO_1fav", "HALVO_2", "HALVO_5"},
         "[INFO] bibliothèque au-delà de sa limite (20.00 Gio sur 12.00 Gio) : 2 vidéo(s) effacée(s), 8.00 Gio "
         "(HALVO_3, HALVO_4), reste 12.00 Gio\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the library for every row, since the previous one has deleted part of it.
        fs::remove_all(folder);
        // Oldest first: a favourite, then four ordinary videos of 4 GiB each.
        video("HALVO_1fav", 4 * kGiB, described("HALVO_1fav", 100, std::nullopt, true));
        for (int i = 2; i <= 5; ++i) {
            const auto id = "HALVO_" + std::to_string(i);
            // Starts run from 102 to 105, all after the favourite's 100. The favourite is
            // therefore the first in line by age, and only its flag keeps it.
            video(id, 4 * kGiB, described(id, 100 + i, std::nullopt));
        }
        // A user's own video and a replay buffer are neither counted nor deleted.
        testkit::write_file(folder / "holiday.mp4", "");
        // If this file were counted the total would be 70 GiB, and the row whose limit is 20 GiB
        // would delete videos it has to keep.
        fs::resize_file(folder / "holiday.mp4", 50 * kGiB);
        testkit::write_file(folder / "HALVO_replay_1.mp4", "x");
        record::library::set_current_recording(*control, c.current);

        // Each row must see its own lines only. A row that logs nothing may leave no file at all,
        // which is read as empty text further down.
        fs::remove(logs.path() / "halvo.log");

        record::library::prune_library(folder, c.limit, *control);

        std::vector<std::string> kept;
        // The scan is made without the control object, so the video being written appears among
        // those kept, unlike in the record_library answer.
        for (const auto& e : record::library::scan_library(folder)) kept.push_back(e.id);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
        EXPECT_TRUE(fs::exists(folder / "holiday.mp4") && fs::exists(folder / "HALVO_replay_1.mp4"));
        // A deleted video must take its description along; any .json whose stem is not among the
        // kept ids was left behind.
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() != ".json") continue;
            const auto stem = e.path().stem().string();
            EXPECT_NE(std::find(c.kept.begin(), c.kept.end(), stem), c.kept.end()) << "description left: " << stem;
        }
        const auto log = fs::exists(logs.path() / "halvo.log") ? testkit::read_file(logs.path() / "halvo.log") : "";
        // Only the end of the log is compared, which leaves open what the logger puts in front of
        // the level.
        if (c.logged.empty()) EXPECT_EQ(log, "");
        else EXPECT_TRUE(log.ends_with(c.logged)) << log;
    }
    // The log lives in a temporary directory local to this test, so the logger is reset before
    // that directory is removed.
    core::reset_log_for_tests();
}

// A game is busy as long as its count of marks is above zero, and marks can be set by hand or held
// by a BusyGame for the length of a scope. The last part checks which videos belong to a busy
// game.
TEST(BusyGames, AGameStaysBusyUntilEveryMarkIsReleased) {
    record::state::BusyGames games;
    games.release("HALVO_S");  // never marked: nothing happens
    games.mark("HALVO_S");
    {
        // The count goes from 1 to 2 here. The move hands the mark over without adding one, the
        // release by hand brings it to 1, and the end of the block to 0.
        record::state::BusyGame clip(games, "HALVO_S");
        record::state::BusyGame moved = std::move(clip);
        games.release("HALVO_S");
        EXPECT_TRUE(games.busy("HALVO_S")) << "the clip thread still holds the game";
    }
    EXPECT_FALSE(games.busy("HALVO_S"));

    // Recorder, clip and finishing threads mark and release from many threads at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&games, t] {
            // Eight threads over two names give four threads per game, so they contend for the
            // same counters.
            const auto session = "HALVO_" + std::to_string(t % 2);
            // The guard is created and destroyed on every turn, 2000 balanced pairs per thread.
            // Only the single mark after the loop remains, which makes 4 per game once the threads
            // are joined.
            for (int i = 0; i < 2000; ++i) record::state::BusyGame hold(games, session);
            games.mark(session);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(games.sessions(), (std::vector<std::string>{"HALVO_0", "HALVO_1"}));
    // Exactly four releases must clear HALVO_0. A mark or release lost between the threads would
    // leave it busy here or upset the count of the other game.
    for (int i = 0; i < 4; ++i) games.release("HALVO_0");
    EXPECT_EQ(games.sessions(), (std::vector<std::string>{"HALVO_1"}));

    struct Case {
        const char* id;
        const char* session;
        bool belongs;
    } cases[] = {
        {"HALVO_S", "HALVO_S", true},           // the whole-game file
        {"HALVO_S", "HALVO_S_other", true},     // described as its game
        {"HALVO_S_clip03", "HALVO_S_clip03", true},  // a clip without its description yet
        {"HALVO_X", "HALVO_S", true},
        {"HALVO_S-2", "HALVO_S-2", false},      // another recording of the same second
        {"HALVO_S-2_clip01", "HALVO_S-2", false},
        {"HALVO_S_clip", "HALVO_S_clip", false},
        {"HALVO_Sx_clip01", "HALVO_Sx", false},
    };
    // Any one of three things is enough: the session is the game, the id is the game, or the id is
    // the game followed by _clip and digits. HALVO_S-2_clip01 fails because the text before _clip
    // is HALVO_S-2, another recording.
    for (const auto& c : cases)
        EXPECT_EQ(record::state::belongs_to_game(c.id, c.session, "HALVO_S"), c.belongs) << c.id;
}

TEST_F(Library, ABusyGameKeepsItsSummaryAndItsFilesUntilReleased) {
    // HALVO_S: its whole file is being finished (no description yet) and a clip is being cut; one
    // clip is done. HALVO_old: an older finished game.
    video("HALVO_old", 4 * kGiB, described("HALVO_old", 100, 5.0));
    video("HALVO_S_clip01", 4 * kGiB, described("HALVO_S", 200, 10.0));
    video("HALVO_S", 4 * kGiB);
    set_modified_seconds(folder / "HALVO_S.mp4", 0);  // older than everything: pruned first if allowed
    summary("HALVO_S", 200, false);
    summary("HALVO_T", 300, false);  // busy, but none of its videos exists yet
    summary("HALVO_done", 50, false);
    control->busy.mark("HALVO_S");
    control->busy.mark("HALVO_T");

    // Starts are 200, 100 and 0, the last taken from the file time because HALVO_S has no
    // description. Busy videos are listed like others; being busy only protects them.
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"HALVO_S_clip01", "HALVO_old", "HALVO_S"}));
    EXPECT_TRUE(fs::exists(folder / "HALVO_T.partie.json")) << "a busy game's summary is kept";
    EXPECT_TRUE(fs::exists(folder / "HALVO_S.partie.json"));
    EXPECT_FALSE(fs::exists(folder / "HALVO_done.partie.json"));

    // 12 GiB in use, limit 5 GiB: only the finished game can go; the busy files still count, so the
    // folder stays above the limit.
    record::library::prune_library(folder, 5 * kGiB, *control);
    // Deleting HALVO_old brings 12 GiB down to 8, still above 5. HALVO_S was older and would have
    // gone first, so its presence shows that the busy mark was respected.
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"HALVO_S_clip01", "HALVO_S"}));

    fs::remove(folder / "HALVO_S.mp4");  // the finishing work deleted the whole file
    control->busy.release("HALVO_T");
    control->busy.release("HALVO_S");
    // With a limit of 0 and no marks left, the clip has nothing to protect it and goes too.
    record::library::prune_library(folder, 0, *control);
    EXPECT_EQ(listed_ids(), std::vector<std::string>{});
    // Checked after the listing on purpose, because the listing is what tidies the summaries of
    // finished games without videos.
    EXPECT_EQ(files(), std::vector<std::string>{}) << "released: pruned and their summaries tidied";
}

TEST_F(Library, RecordLibraryEventGoesToEveryWindow) {
    record::library::emit_record_library(app);
    // One call must produce one event, and it carries null: a receiver gets no list from it and
    // has to ask for one.
    const auto events = app.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "");
    EXPECT_EQ(events[0].event, "record-library");
    EXPECT_EQ(events[0].payload, "null");
}

// The file manager is reached through two programs; stand-ins on PATH record what they were given.
class Reveal : public Library {
protected:
    // Each script appends its own name and all its arguments as one line to a common log, so the
    // log shows which program was started, with what and in which order.
    void SetUp() override {
        bin = dir / "bin";
        log = dir / "calls.txt";
        fs::create_directories(bin);
        for (const char* program : {"dbus-send", "xdg-open"}) {
            testkit::write_file(bin / program,
                                std::string("#!/bin/sh\necho \"") + program + " $*\" >> '" + log.string() + "'\n");
            // Without the execute permission the scripts would be skipped in the search of PATH.
            fs::permissions(bin / program, fs::perms::owner_all);
        }
        // An unset PATH is taken as empty text, since a string cannot be built from null. The old
        // value is kept behind the scripts' folder because the scripts themselves need programs
        // such as cat and sleep.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    }
    // The environment belongs to the whole process, so later tests would inherit the changed PATH
    // if it were not put back.
    void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }
    // Waits for the stand-ins (the folder is opened without waiting for the program), generously:
    // a busy machine may take seconds to start one.
    std::string calls(std::size_t lines) {
        for (int i = 0; i < 750; ++i) {
            const auto text = fs::exists(log) ? testkit::read_file(log) : std::string();
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fs::exists(log) ? testkit::read_file(log) : std::string();
    }

    fs::path bin, log;
    std::string saved_path;
};

TEST_F(Reveal, AValidIdSelectsItsFileAnythingElseOpensTheFolder) {
    set_folder_setting((dir / "clips").string());
    // No id, a null, an empty one and one that is not a valid name all count as no choice. They
    // open the folder and are not answered with an error, unlike in delete and favourite.
    for (const char* body : {R"({"id":null})", R"({})", R"({"id":""})", R"({"id":"../x"})"}) {
        fs::remove(log);
        ASSERT_TRUE(app.call("record_reveal", body).ok) << body;
        EXPECT_EQ(calls(1), "xdg-open " + (dir / "clips").string() + "\n") << body;
    }
    EXPECT_TRUE(fs::is_directory(dir / "clips")) << "the folder is created first";

    fs::remove(log);
    // No such video exists here: a valid id is enough for the file manager to be asked to show the
    // path.
    ASSERT_TRUE(app.call("record_reveal", R"({"id":"HALVO_A"})").ok);
    const auto text = calls(1);
    // Searches for the parts that matter, leaving the other dbus-send options free to change.
    EXPECT_NE(text.find("dbus-send "), std::string::npos) << text;
    EXPECT_NE(text.find("org.freedesktop.FileManager1.ShowItems array:string:file://" + (dir / "clips").string() +
                        "/HALVO_A.mp4"),
              std::string::npos)
        << text;

    ::setenv("PATH", (dir / "nothing").string().c_str(), 1);
    // With neither program to be found, the failure to start must come back as the answer, even
    // though a program that did start is not waited for.
    EXPECT_EQ(app.call("record_reveal", R"({"id":null})").payload, "No such file or directory (os error 2)");
}

TEST_F(Reveal, AnswersOnceTheFileManagerIsCalledAndFallsBackInTheBackground) {
    // A file manager that takes its time: the stand-in answers only when the test releases it,
    // with the exit status the test wrote, or gives up after a while (a call that waited for it
    // then shows that line in the log instead of hanging the test). It reads its status before it
    // logs "exit": once the test sees that line, the next case may remove the release file.
    const auto release = dir / "release";
    // The script gives up after 500 turns of 0.02 seconds, about 10 seconds, which is less than
    // the 15 that calls() waits. It tests for a release file that is not empty, so one just
    // created but not yet filled is not read as a status.
    testkit::write_file(bin / "dbus-send", "#!/bin/sh\necho dbus-send >> '" + log.string() +
                                               "'\ni=0\nwhile [ ! -s '" + release.string() +
                                               "' ]; do i=$((i+1)); if [ $i -gt 500 ]; then echo gave up >> '" +
                                               log.string() + "'; exit 3; fi; sleep 0.02; done\nstatus=$(cat '" +
                                               release.string() + "')\necho exit >> '" + log.string() +
                                               "'\nexit $status\n");
    set_folder_setting((dir / "clips").string());
    // Status 0 ends the matter at two lines. Any other outcome tried here, status 1, adds a third:
    // the folder, not the file, is opened with xdg-open.
    struct Case {
        const char* status;
        std::string calls;
    } cases[] = {
        {"0", "dbus-send\nexit\n"},
        {"1", "dbus-send\nexit\nxdg-open " + (dir / "clips").string() + "\n"},  // no file manager answered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fs::remove(log);
        // A release file left from the previous row would let the script finish at once, and the
        // check that the command answers first would prove nothing.
        fs::remove(release);
        ASSERT_TRUE(app.call("record_reveal", R"({"id":"HALVO_A"})").ok);
        // The script cannot pass its loop before the release file is written, so a single line
        // here means the command returned while the script was still running.
        EXPECT_EQ(calls(1), "dbus-send\n") << "the command answers while the file manager is still busy";
        testkit::write_file(release, c.status);
        // Waits for as many lines as the row expects, two or three, because the fallback runs
        // after the command has already answered.
        EXPECT_EQ(calls(std::count(c.calls.begin(), c.calls.end(), '\n')), c.calls);
    }
}

}  // namespace

// Start and end of a recording where they fail: the status, the log and the files say so, and
// nothing is lost.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include <functional>
#include <thread>

#include "core/log.hpp"
#include "record/builtin/capture_engine.hpp"
#include "record/library/description_files.hpp"
#include "record/library/library.hpp"
#include "record/library/video_id.hpp"
#include "record/recorder.hpp"
#include "record/recorder_pass.hpp"
#include "record/recording_end.hpp"
#include "record/recording_start.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/record_control.hpp"
#include "record/state/record_status.hpp"
#include "shell/headless/headless_app.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::builtin;
using namespace halvo::record::library;
namespace fs = std::filesystem;

namespace {

// A grey picture at every grab, as a game window gives.
class GreyWindow final : public platform::FrameSource {
public:
    platform::GrabOutcome grab(platform::CaptureFrame& frame) override {
        frame.picture = {pixels_.data(), 64, 64, 64 * 4};
        return platform::GrabOutcome::frame;
    }

private:
    std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(64 * 64 * 4, 0x80);
};

class RecordingLifecycle : public ::testing::Test {
protected:
    RecordingLifecycle() {
        core::reset_log_for_tests();
        core::init_log(logs.path());
        control = std::make_shared<RecordControl>();
        app.states().manage(control);
        settings.engine = "windows";
    }
    ~RecordingLifecycle() override { core::reset_log_for_tests(); }

    // A built-in recording of a grey window into folder, running once `frames` pictures are written.
    void start_grey_recording(ActiveRecording& rec, const fs::path& folder, std::uint64_t frames) {
        rec.id = "HALVO_2026-03-01_21-05-09";
        rec.folder = folder;
        rec.keep_full = true;
        rec.busy = std::make_shared<BusyGame>(control->busy, rec.id);
        CaptureRequest request;
        request.width = 64;
        request.height = 64;
        request.bitrate = 1'500'000;
        request.path = video_path(folder, rec.id);
        CaptureServices services;
        services.open_source = [](const platform::CaptureItem&)
            -> std::variant<std::unique_ptr<platform::FrameSource>, std::string> { return std::make_unique<GreyWindow>(); };
        auto started = start_builtin_capture(request, services);
        ASSERT_TRUE(std::holds_alternative<StartedCapture>(started)) << std::get<std::string>(started);
        rec.capture = std::make_shared<BuiltinCapture>(std::move(std::get<StartedCapture>(started).capture));
        rec.start = rec.capture->shared->first_frame;
        control->builtin_recording = true;
        set_current_recording(*control, rec.id);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (rec.capture->shared->frames.load() < frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(rec.capture->shared->frames.load(), frames);
    }

    bool logged(const std::string& line) const {
        return testkit::read_file(logs.path() / "halvo.log").find(line) != std::string::npos;
    }

    testkit::TempDir dir, logs;
    shell::HeadlessApp app{shell::HeadlessOptions{}};
    std::shared_ptr<RecordControl> control;
    Settings settings;
};

}  // namespace

TEST_F(RecordingLifecycle, StartFailuresLeaveTheRecorderIdleWithTheReason) {
    platform::GameWindow game;
    game.window = 0x400001;
    game.width = 640;
    game.height = 360;
    testkit::write_file(dir.path() / "un-fichier", "x");
    struct Case {
        const char* what;
        std::optional<fs::path> default_folder;
        std::string folder_setting;
        std::string detail_start;
        bool for_want_of_room = false;  // taken back by the disk watch once room is made
    };
    std::vector<Case> cases = {
        {"no folder at all", std::nullopt, "", "dossier des vidéos introuvable"},
        {"a folder under a file", std::nullopt, (dir.path() / "un-fichier" / "vidéos").string(), "dossier : "},
    };
    // A recordings disk with no room left: neither engine starts, and no empty file is left.
    const auto full = dir.path() / "plein";
    fs::create_directories(full);
    struct Unmount {
        fs::path folder;
        bool mounted = false;
        ~Unmount() {
            if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
        }
    } disk{full, ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") == 0};
    if (disk.mounted) {
        std::ofstream filler(full / "remplissage", std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), block.size())) {
        }
        // First: the failures after it must not leave its saying taken back with theirs.
        cases.insert(cases.begin(),
                     {"a full disk", std::nullopt, full.string(), "espace disque insuffisant : " + full.string(), true});
    } else {
        // Said, not passed silently: the other cases still run.
        std::cout << "[  SKIPPED ] the full-disk case: cannot mount a small tmpfs here (" << std::strerror(errno) << ")\n";
        RecordProperty("skipped", "full-disk case: needs mount rights");
    }
    for (const auto& c : cases) {
        control->default_folder = c.default_folder;
        control->settings.folder = c.folder_setting;
        EXPECT_FALSE(start_recording(app, game, settings, true, nullptr)) << c.what;
        const auto s = status_snapshot(*control);
        EXPECT_EQ(s.state, "idle") << c.what;
        EXPECT_EQ(s.note, "error") << c.what;
        EXPECT_EQ(s.detail.rfind(c.detail_start, 0), 0u) << c.what << ": " << s.detail;
        auto watched = s;
        EXPECT_FALSE(c.for_want_of_room && show_disk_full(watched, full)) << c.what << ": said again over itself";
        EXPECT_EQ(show_disk_full(watched, std::nullopt), c.for_want_of_room) << c.what << ": room made";
        EXPECT_TRUE(logged("[WARN] enregistrement : " + s.detail)) << c.what;
        EXPECT_FALSE(current_recording(*control)) << c.what;
        EXPECT_TRUE(control->busy.sessions().empty()) << c.what;
        EXPECT_FALSE(control->builtin_recording) << c.what;
    }
    if (disk.mounted) {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(full)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"remplissage"});
    }
}

// The sidecar is gone when the recording ends. A file it left that cannot be read stays as it was,
// undescribed, and the recording ends in error; one that reads (libobs's muxer completed it) is
// kept and described as a recording ended early, while the status still says the engine stopped.
TEST_F(RecordingLifecycle, SidecarGoneKeepsOnlyAFileThatReads) {
    struct Case {
        const char* what;
        bool readable;
    };
    for (const auto& c : {Case{"torn file", false}, Case{"completed file", true}}) {
        SCOPED_TRACE(c.what);
        testkit::TempDir videos;
        const fs::path folder = videos.path();
        ActiveRecording rec;
        rec.engine = EngineKind::sidecar;  // whose sidecar is already gone
        rec.has_file = true;
        rec.has_replay = true;
        rec.id = "HALVO_2026-03-01_21-05-09";
        rec.folder = folder;
        rec.keep_full = true;
        rec.busy = std::make_shared<BusyGame>(control->busy, rec.id);
        const auto whole = folder / (rec.id + ".mp4");
        if (c.readable) fs::copy_file(testkit::make_video(dir.path(), 3), whole);
        else testkit::write_file(whole, "moitié de fichier");
        set_current_recording(*control, rec.id);
        write_record_status(app, *control, [](RecordStatus& s) {
            s.state = "recording";
            s.clips = 4;
        });

        end_recording(app, std::move(rec), settings);
        const auto s = status_snapshot(*control);
        EXPECT_EQ(s.state, "idle");
        EXPECT_FALSE(s.startedAt);
        EXPECT_EQ(s.note, "error");
        EXPECT_EQ(s.detail, "moteur libobs arrêté avant la fin du fichier");
        EXPECT_EQ(s.clips, 4u) << "kept from the last good end";
        EXPECT_FALSE(s.keptFull);
        EXPECT_FALSE(current_recording(*control));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!control->busy.sessions().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(control->busy.sessions().empty());
        EXPECT_TRUE(fs::exists(folder / "HALVO_2026-03-01_21-05-09.partie.json"));
        const auto meta = read_meta(whole);
        if (c.readable) {
            ASSERT_TRUE(meta);
            EXPECT_EQ(meta->kind, "full");
            EXPECT_NEAR(meta->seconds, 3.0, 0.05);
            EXPECT_TRUE(logged("[WARN] moteur libobs arrêté avant la fin du fichier : fichier gardé (3.0 s)"));
            EXPECT_TRUE(logged("enregistrement rangé"));
        } else {
            EXPECT_EQ(testkit::read_file(whole), "moitié de fichier");
            EXPECT_FALSE(meta);
            EXPECT_TRUE(logged("[WARN] enregistrement : moteur libobs arrêté avant la fin du fichier"));
            EXPECT_FALSE(logged("enregistrement rangé"));
        }
        EXPECT_EQ(control->files_lost.load(), c.readable ? 0u : 1u) << "counted for the quit's last line";
        control->files_lost = 0;
        std::vector<std::string> sent;
        for (const auto& e : app.events()) sent.push_back(e.event);
        EXPECT_NE(std::find(sent.begin(), sent.end(), "record-library"), sent.end());
    }
}

// The recordings folder is deleted while the built-in engine writes into it: the encoder still
// finishes its file (it writes through its open descriptor), but no file is left where the
// library looks. The end says so instead of "saved".
TEST_F(RecordingLifecycle, FolderRemovedDuringABuiltInRecordingIsAFailedRecording) {
    const fs::path folder = dir.path() / "videos";
    ActiveRecording rec;
    ASSERT_NO_FATAL_FAILURE(start_grey_recording(rec, folder, 10));

    fs::remove_all(folder);
    end_recording(app, std::move(rec), settings);

    const auto s = status_snapshot(*control);
    EXPECT_EQ(s.state, "idle");
    EXPECT_EQ(s.note, "error") << s.detail;
    EXPECT_EQ(s.detail, "fichier : No such file or directory (os error 2)");
    auto watched = s;
    EXPECT_FALSE(show_disk_full(watched, std::nullopt)) << "not the disk watch's to take back";
    EXPECT_TRUE(logged("[WARN] enregistrement : fichier : No such file or directory (os error 2)"));
    EXPECT_FALSE(logged("enregistrement rangé"));
    EXPECT_FALSE(control->builtin_recording);
}

// The disk watch ended a built-in recording early: the file up to the stop is finished, kept
// and described, the game summary closed, and the status and the log say why it stopped.
TEST_F(RecordingLifecycle, ARecordingStoppedForTheDiskIsKeptAndSaysWhy) {
    const fs::path folder = dir.path() / "videos";
    ActiveRecording rec;
    ASSERT_NO_FATAL_FAILURE(start_grey_recording(rec, folder, 30));

    const std::string reason = "espace disque insuffisant : " + folder.string();
    rec.stop_reason = reason;
    end_recording(app, std::move(rec), settings);

    const auto s = status_snapshot(*control);
    EXPECT_EQ(s.state, "idle");
    EXPECT_EQ(s.note, "error");
    EXPECT_EQ(s.detail, reason);
    auto watched = s;
    EXPECT_FALSE(show_disk_full(watched, folder)) << "the disk still full there: the stop's saying stays";
    EXPECT_TRUE(show_disk_full(watched, std::nullopt)) << "room made: taken back";
    EXPECT_TRUE(logged("[WARN] enregistrement : " + reason));
    EXPECT_TRUE(logged("enregistrement rangé"));
    EXPECT_FALSE(control->builtin_recording);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!control->busy.sessions().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto whole = video_path(folder, "HALVO_2026-03-01_21-05-09");
    const auto meta = read_meta(whole);
    ASSERT_TRUE(meta) << "the file up to the stop is kept and described";
    EXPECT_GT(meta->seconds, 0.5);
    EXPECT_TRUE(testkit::decodes_cleanly(whole));
    const auto summary = testkit::read_file(folder / "HALVO_2026-03-01_21-05-09.partie.json");
    EXPECT_NE(summary.find("\"live\": false"), std::string::npos) << summary;
}

// The pages push the recording settings only once they have loaded, well after the recorder's
// first pass: the folder is looked through once they have told it, the default one or the folder
// they name later.
TEST_F(RecordingLifecycle, StaleTemporariesGoInTheFolderTheSettingsNameLater) {
    const fs::path default_folder = dir.path() / "défaut";
    const fs::path chosen = dir.path() / "choisi";
    fs::create_directories(default_folder);
    fs::create_directories(chosen);
    control->default_folder = default_folder;
    for (const auto& folder : {default_folder, chosen}) {
        testkit::write_file(folder / "HALVO_2026-03-01_21-05-09_clip01.part", "moitié de clip");
        testkit::write_file(folder / "HALVO_2026-03-01_21-05-09.fin.mp4", "moitié de vidéo");
    }
    const auto cleaned = [](const fs::path& folder) {
        return !fs::exists(folder / "HALVO_2026-03-01_21-05-09_clip01.part") &&
               !fs::exists(folder / "HALVO_2026-03-01_21-05-09.fin.mp4");
    };
    const auto wait_until = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    };

    std::jthread recorder([&](std::stop_token stop) { run_recorder_until(app, stop); });
    store_settings(*control, settings_snapshot(*control));
    EXPECT_TRUE(wait_until([&] { return cleaned(default_folder); }));
    auto pushed = settings_snapshot(*control);
    pushed.folder = chosen.string();
    store_settings(*control, pushed);
    EXPECT_TRUE(wait_until([&] { return cleaned(chosen); }));
    recorder.request_stop();
    recorder.join();
}

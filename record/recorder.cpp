#include "record/recorder.hpp"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "common/signal_stack.hpp"
#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/monitors.hpp"
#include "record/builtin/capture_engine.hpp"
#include "record/clips/live_events.hpp"
#include "record/disk_watch.hpp"
#include "record/left_work_looks.hpp"
#include "record/library/description_files.hpp"
#include "record/library/late_cuts.hpp"
#include "record/library/library.hpp"
#include "record/library/library_sweep.hpp"
#include "record/recorder_pass.hpp"
#include "record/recording_end.hpp"
#include "record/recording_start.hpp"
#include "record/sidecar/highlight_save.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "record/state/library_files.hpp"
#include "record/state/record_status.hpp"

namespace halvo::record {

using namespace state;
using namespace clips;
using namespace library;
using namespace sidecar;

namespace fs = std::filesystem;

namespace {

// The services of a pass on this program's own thread, display connection and shared states.
class LivePorts final : public RecorderPorts {
public:
    explicit LivePorts(shell::App& app)
        : app_(app),
          control_(app.states().expect<RecordControl>()),
          started_ms_(now_ms()) {}

    Settings settings() override { return settings_snapshot(control_); }
    bool settings_told() override { return record::settings_told(control_); }
    std::optional<platform::GameWindow> probe() override { return platform::look_for_game_window(); }
    std::uint64_t foreground() override {
        auto* desk = platform::thread_desktop_windows();
        return desk ? desk->foreground_window() : 0;
    }
    std::optional<platform::KeyStates> keys() override { return platform::sample_keyboard(); }
    platform::KeyWatch* key_watch() override {
        if (!key_watch_ && !key_watch_tried_) {
            key_watch_ = platform::watch_keyboard();
            key_watch_tried_ = true;
        }
        return key_watch_.get();
    }
    void close_key_watch() override {
        key_watch_.reset();
        key_watch_tried_ = false;
    }
    bool desktop_reported() override {
        auto* desk = platform::thread_desktop_windows();
        return desk && desk->unchanged();
    }
    RecorderInstant now() override { return std::chrono::steady_clock::now(); }
    bool take_toggle() override { return take_toggle_request(control_); }
    bool quitting() override { return control_.quitting.load(); }
    void note_no_game() override {
        write_record_status(app_, control_, [](RecordStatus& s) { s.note = "no-game"; });
    }
    std::optional<common::json> fetch_live() override { return poll_live_game(app_); }
    void log_info(std::string_view message) override { core::write_log("INFO", message); }
    void clean_stale_files() override {
        const auto folder = recordings_folder(control_);
        if (!folder) return;
        if (std::find(cleaned_.begin(), cleaned_.end(), *folder) != cleaned_.end()) {
            // A game whose video was still being written (by a sidecar outliving the run before
            // it) is put away once the writing stops.
            if (*folder != still_open_folder_) return;
            const auto now = std::chrono::steady_clock::now();
            if (!looks_.due(now)) return;
            if (!late_waiting_.empty()) late_waiting_ = finish_late(*folder, &late_waiting_).still_written;
            if (!still_open_.empty()) still_open_ = close_abandoned_games(*folder, control_.busy);
            looks_.looked(now, waiting_names());
            return;
        }
        cleaned_.push_back(*folder);
        // Before the summaries are closed: the games it finishes are busy until it is done. And
        // before the working files go: a clip finished under its working name may still be put
        // in place by it.
        auto late = finish_late(*folder, nullptr);
        remove_stale_working_files(*folder, control_.busy);
        late_waiting_ = late.still_written;
        still_open_ = close_abandoned_games(*folder, control_.busy);
        still_open_folder_ = *folder;
        looks_ = LeftWorkLooks{};
        looks_.looked(std::chrono::steady_clock::now(), waiting_names());
        for (const auto& session : still_open_)
            core::write_log("INFO", fmt::format("partie {} laissée ouverte : sa vidéo s'écrit encore", session));
        remove_stale_replay_files(*folder, started_ms_, late.kept_replays);
    }
    bool left_work_waits() override {
        if (late_waiting_.empty() && still_open_.empty()) return false;
        const auto folder = recordings_folder(control_);
        return folder && *folder == still_open_folder_;
    }
    std::optional<ActiveRecording> start(const platform::GameWindow& game, const Settings& settings, bool manual,
                                         const LiveDocument* document, const ContinuedGame* continued) override {
        if (!first_start_ms_) first_start_ms_ = now_ms();
        return start_recording(app_, game, settings, manual, document, continued);
    }
    ~LivePorts() override { wait_ended(); }

    void end(ActiveRecording recording, const Settings& settings) override {
        wait_ended();
        // On a thread of its own: a silent sidecar may hold the stop for its whole wait, and the
        // passes (keys, live data) go on meanwhile.
        auto handed = std::make_shared<ActiveRecording>(std::move(recording));
        ended_ = false;
        try {
            ender_ = common::start_thread([this, handed, settings] {
                put_away(std::move(*handed), settings);
                ended_ = true;
                // A start held meanwhile waits for no look of the passes.
                control_.wake.notify();
            });
        } catch (const std::system_error&) {
            put_away(std::move(*handed), settings);
        }
    }
    bool ending() override {
        if (ender_.joinable() && ended_.load()) ender_.join();
        return ender_.joinable();
    }
    std::optional<double> clock(const ActiveRecording& recording) override { return recording_clock(recording); }
    void read_live(ActiveRecording& recording, const LiveDocument& document, const Wanted& wanted) override {
        read_live_document(recording, document, wanted);
    }
    void write_summary(ActiveRecording& recording) override {
        write_game_summary(recording, true);
        emit_record_library(app_);
    }
    void save_highlight(ActiveRecording& recording, ClipWindow window) override {
        record::save_highlight(recording, app_, std::move(window));
    }
    void take_highlight_answers(ActiveRecording& recording) override {
        record::take_highlight_answers(recording, app_);
    }
    void write_down_windows(ActiveRecording& recording) override { write_down_whole_file_windows(control_, recording); }
    void set_hidden(ActiveRecording& recording, bool hidden) override {
        if (recording.capture) recording.capture->shared->hidden = hidden;
        if (recording.sidecar && recording.sidecar->stdin_pipe) {
            // A failed write is no matter here: the end check sees a sidecar that went away.
            (void)send_sidecar_line(recording.sidecar->stdin_pipe, common::MaskCommand{hidden});
        }
    }
    bool engine_ended(ActiveRecording& recording) override {
        if (recording.engine == EngineKind::sidecar) return !recording.sidecar || sidecar_ended(*recording.sidecar);
        if (!recording.capture) return true;
        const auto& shared = *recording.capture->shared;
        return shared.closed || shared.failed || recording.capture->capture_ended();
    }
    std::optional<std::uint64_t> free_space(const fs::path& folder) override { return free_bytes(folder); }
    std::optional<StartSpace> start_space(const Settings& settings) override {
        auto folder = recordings_folder(control_);
        if (!folder) return std::nullopt;
        // No game window to size the recording by: the game covers a monitor, and the largest
        // asks the most; without a monitor list, the smallest recording a start could make.
        std::uint32_t width = 2, height = 2;
        if (const auto monitors = platform::list_monitors()) {
            for (const auto& m : *monitors) {
                if (std::uint64_t(std::max(m.area.width, 0)) * std::uint64_t(std::max(m.area.height, 0)) >
                    std::uint64_t(width) * height) {
                    width = std::uint32_t(m.area.width);
                    height = std::uint32_t(m.area.height);
                }
            }
        }
        return StartSpace{std::move(*folder), start_disk_margin(width, height, settings)};
    }
    void say_disk_full(const std::optional<std::filesystem::path>& full_folder) override {
        write_record_status(app_, control_, [&](RecordStatus& s) { show_disk_full(s, full_folder); });
    }

    void wait_ended() {
        if (ender_.joinable()) ender_.join();
    }

private:
    // What the looks again wait for: the recordings left to cut and the games left open.
    std::vector<std::string> waiting_names() const {
        auto names = late_waiting_;
        names.insert(names.end(), still_open_.begin(), still_open_.end());
        return names;
    }

    // What an earlier run left to cut is finished on a thread of its own; the games whose video is
    // still written wait. Replay files come from this run's recordings from its first start on.
    LateCutsPlan finish_late(const fs::path& folder, const std::vector<std::string>* only) {
        auto plan = plan_late_cuts(folder, control_.busy, first_start_ms_.value_or(now_ms()), only);
        start_late_cuts(app_, folder, std::move(plan.work), library_limit(control_, folder));
        plan.work.clear();
        return plan;
    }

    void put_away(ActiveRecording recording, const Settings& settings) {
        const bool built_in = recording.capture != nullptr;
        end_recording(app_, std::move(recording), settings);
        // The built-in engine's frame and encoder buffers were freed, but the allocator keeps
        // them for the process: give them back, or every recording leaves its high-water mark.
        if (built_in) ::malloc_trim(0);
    }

    shell::App& app_;
    RecordControl& control_;
    std::thread ender_;               // puts the last recording away
    std::atomic<bool> ended_{false};  // ender_ has done its work
    std::vector<fs::path> cleaned_;  // recordings folders already looked through
    std::vector<std::string> still_open_;  // games of still_open_folder_ whose video was being written
    fs::path still_open_folder_;
    std::uint64_t started_ms_;       // when this run's recorder started, ms since 1970
    std::optional<std::uint64_t> first_start_ms_;  // this run's first recording start, ms since 1970
    std::vector<std::string> late_waiting_;  // recordings of still_open_folder_ left to cut, still written
    LeftWorkLooks looks_;  // when late_waiting_ and still_open_ are looked at again
    std::unique_ptr<platform::KeyWatch> key_watch_;
    bool key_watch_tried_ = false;  // since the last close: not opened again where it cannot be
};

}  // namespace

void run_recorder_until(shell::App& app, std::stop_token stop, std::chrono::milliseconds replaced_version_limit) {
    // Before the ports: the replay files they take as stale are those last changed before they began.
    if (!wait_for_replaced_version(app, app.states().expect<RecordControl>(), stop, replaced_version_limit)) return;
    LivePorts ports(app);
    RecorderState state;
    run_recorder_passes(state, ports, app.states().expect<RecordControl>().wake, std::move(stop));
    ports.wait_ended();
}

void run_recorder(shell::App& app) {
    run_recorder_until(app, {});
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void start_recorder(shell::App& app) {
    try {
        common::start_thread([&app] {
            // The system keeps 15 characters of a thread's name.
            std::string name(kRecorderThreadName);
            name.resize(15);
            pthread_setname_np(pthread_self(), name.c_str());
            run_recorder(app);
        }).detach();
    } catch (const std::system_error&) {
        // Nothing is recorded during this run.
    }
}

}  // namespace halvo::record

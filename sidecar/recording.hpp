#pragma once
// A recording of the sidecar: its capture candidates, sources, encoders and outputs, from
// `start` to `stop`, plus the commands that act on it (`stats`, `mask`, `save`) and the
// black-picture fall-back. The picture sources follow their window themselves.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/sidecar_protocol.hpp"
#include "sidecar/muxer_stall.hpp"
#include "sidecar/obs_api.hpp"
#include "sidecar/replay_saves.hpp"

namespace halvo::sidecar {

using Setting = std::pair<std::string, common::json>;
using SettingsList = std::vector<Setting>;

// One way of capturing the picture. Every candidate is our own picture source; the display names
// are the words the desktop program logs and shows.
struct CaptureCandidate {
    enum class Target { window, monitor };
    Target target = Target::monitor;
    std::string display_name;
    std::string source_id;
    std::string selector;     // window selector or monitor name
    std::string game_window;  // monitor capture: the game's window selector, its pixels put in place
};

// Wire values, shown and logged by the desktop program as they are. A monitor's label follows the
// `method` number the start asks for, which only orders the two.
inline constexpr const char* kWindowLabel = "fenêtre WGC";
inline constexpr const char* kWindowReopenedLabel = "fenêtre BitBlt";
inline constexpr const char* kMonitorMethod2Label = "écran WGC";
inline constexpr const char* kMonitorMethod1Label = "écran DXGI";

CaptureCandidate window_capture_candidate(const std::string& window, const std::string& label);
CaptureCandidate monitor_capture_candidate(const std::string& monitor, std::int64_t method, const std::string& game_window);
std::vector<CaptureCandidate> capture_candidates(const common::CaptureSource& source);

// libobs settings for a candidate at a frame rate. A window that does not exist (yet) still gives
// settings: the source shows nothing until the window appears. None when the window spec can name
// no window at all.
std::optional<SettingsList> candidate_settings(const CaptureCandidate& candidate, std::uint32_t fps);

// The H.264 encoders the sidecar knows, best first, that occur in `available`.
std::vector<std::string> preferred_encoders(const std::vector<std::string>& available);

// Recording numbers after their clamps.
struct VideoSize {
    std::uint32_t fps = 30;
    std::uint32_t base_width = 2, base_height = 2;
    std::uint32_t width = 2, height = 2;
};
VideoSize clamp_video(const common::StartCommand& start);

// The libobs video record for a frame rate and sizes.
obs_video_info video_info(const VideoSize& size);

// A libobs data object from settings, per the JSON kind of each value.
obs_data_t* settings_to_obs_data(const SettingsList& settings);

// Every type id an enumeration of libobs offers, in its order.
std::vector<std::string> list_type_ids(bool (*enumerate)(size_t, const char**));
std::vector<std::string> list_encoder_types();

// Stop results travel from libobs threads to the main thread.
struct StopChannel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<std::int64_t, std::string>> results;
};

// The replay saves of a recording, shared with libobs's thread that tells a file written.
struct ReplaySaves {
    std::mutex mutex;
    ReplaySaveLine line;
    obs_output_t* output = nullptr;
    std::chrono::steady_clock::time_point started_at;  // the recording's second 0
    std::uint32_t replay_seconds = 0;
    std::string folder;  // where libobs writes the replay files
    // libobs stopped the replay buffer on its own (its code and text), until it is started again.
    std::optional<std::pair<std::int64_t, std::string>> lost;
    bool stopping = false;  // the recording stops: the outputs' stops are no loss
    bool running = false;   // the replay buffer runs
};

struct OutputSignalContext {
    std::mutex mutex;
    std::shared_ptr<StopChannel> channel;
    obs_output_t* output = nullptr;
    std::shared_ptr<ReplaySaves> saves;  // the replay buffer's
};

struct StartedOutput {
    obs_output_t* output = nullptr;
    std::shared_ptr<StopChannel> channel;
    bool is_replay = false;
};

struct RecordingSession {
    obs_output_t* file_output = nullptr;
    obs_output_t* replay_output = nullptr;
    std::string replay_folder;  // empty: libobs would fail inside its save, so saves are refused
    std::string mode;
    std::string path;
    std::vector<StartedOutput> outputs;
    std::vector<obs_source_t*> sources;  // picture first, then sound
    std::vector<CaptureCandidate> candidates;
    std::uint32_t fps = 30;
    std::vector<obs_encoder_t*> encoder_list;  // H.264 first, then AAC
    std::string encoder_id;
    std::chrono::steady_clock::time_point started_at;
    std::size_t current = 0;
    bool black_reported = false;
    bool masked = false;
    std::shared_ptr<ReplaySaves> saves = std::make_shared<ReplaySaves>();
    SettingsList replay_settings;          // to start the replay buffer again
    std::vector<obs_output_t*> retired;    // replay buffers libobs stopped, released at the stop
    MuxerStall muxer_stall{kMuxerStill};  // the replay file's muxer, looked at every half second
};

// `start`: either a running session (after `started`) or nothing (after an `error`).
std::unique_ptr<RecordingSession> start_recording(const common::StartCommand& start);
// `stop`: stops and releases everything, then sends `finished`.
void stop_recording(std::unique_ptr<RecordingSession> session);
// The `stats` object of a running recording.
common::json stats_object(const RecordingSession& session);
void mask_capture(RecordingSession& session, bool hidden);
void save_replay(RecordingSession& session);
// Runs every half second of the command loop, whatever commands come.
void check_black_fallback(RecordingSession* session);
// Also every half second, the replay saves: libobs's muxer of a replay file that has made no
// progress for a while is ended; a save libobs has not answered in the replay buffer's length and
// a margin is given up, said on standard error, and the saves asked since are asked of libobs; a
// replay buffer libobs stopped on its own is started again, and the saves lost with it answered.
void watch_replay_saves(RecordingSession* session);

// How long each output may take to report its stop before it is forced.
inline constexpr std::chrono::seconds kOutputStopWait{20};
// How long libobs's muxer may take to finish its file once its output was stopped or forced:
// past it, a muxer still there is hung and is ended.
inline constexpr std::chrono::seconds kMuxerGrace{5};

}  // namespace halvo::sidecar

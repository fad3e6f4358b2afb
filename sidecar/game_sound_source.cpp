/*
 * Feeds captured game or system sound into libobs as an audio source. open_recording_sound begins
 * the capture, a SoundHandover parks it in a mutex-guarded slot, and create_sound takes it from
 * there when libobs creates the source. From then on a GameSound owns the capture, and its thread
 * reads and outputs sound until the source is destroyed or a read fails. register_game_sound has
 * to run before such a source is created, since libobs finds the callbacks by the registered id.
 */
#include "sidecar/game_sound_source.hpp"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "platform/window_process.hpp"
#include "sidecar/stream_guard.hpp"
#include "sidecar/x11_targets.hpp"

namespace halvo::sidecar {

namespace {

// halt_ is looked at only between reads, so the destructor's join waits for the read in progress
// to return.
constexpr auto kReadWait = std::chrono::milliseconds(100);
// One 16-bit sample, two bytes, for each channel: four bytes a frame in stereo.
constexpr std::size_t kFrameBytes = 2 * platform::kSoundChannels;

void warn_sound_unavailable(const std::string& why) {
    relay_stderr_line(log_line(200, fmt::format(fmt::runtime(platform::kSoundUnavailable), why)));
}

// The game's process: the one its window names.
std::variant<std::uint32_t, std::string> game_process(const std::string& selector) {
    const auto parsed = common::parse_window_selector(selector);
    const auto window = parsed ? find_window(*parsed) : std::nullopt;
    if (!window) return std::string("fenêtre du jeu introuvable");
    const std::uint32_t pid = platform::window_process_id(*window);
    // Pid 0 is refused before kill, where it would mean our own process group. Signal 0 only
    // probes: a failure other than ESRCH, such as EPERM, still means the process exists.
    if (pid == 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) return std::string("processus du jeu introuvable");
    return pid;
}

// One source: a thread reading the capture and handing the sound to libobs, stamped with the
// instant it began.
class GameSound {
public:
    GameSound(obs_source_t* source, std::unique_ptr<platform::SoundCapture> capture)
        : source_(source), capture_(std::move(capture)) {
        // Started in the body, once every member exists, since run() uses capture_ and halt_ at
        // once.
        thread_ = common::start_thread([this] {
            pthread_setname_np(pthread_self(), "halvo-son");
            run();
        });
    }
    ~GameSound() {
        halt_.store(true);
        thread_.join();
    }
    GameSound(const GameSound&) = delete;
    GameSound& operator=(const GameSound&) = delete;

private:
    void run() {
        std::vector<std::uint8_t> bytes;
        while (!halt_.load()) {
            bytes.clear();
            if (auto error = capture_->read(bytes, kReadWait)) {
                warn_sound_unavailable(*error);
                return;
            }
            const std::uint64_t now = obs_api().os_gettime_ns();
            const auto frames = std::uint32_t(bytes.size() / kFrameBytes);
            if (frames == 0) continue;
            obs_source_audio audio{};
            audio.data[0] = bytes.data();
            audio.frames = frames;
            audio.speakers = SPEAKERS_STEREO;
            audio.format = AUDIO_FORMAT_16BIT;
            audio.samples_per_sec = platform::kSoundRate;
            // The sound just read ended about now, so it began its own length earlier: 480 frames
            // at 48000 a second would be stamped 10 ms before now. The product is 64-bit because
            // 32 bits would overflow after a few frames.
            audio.timestamp = now - std::uint64_t(frames) * 1'000'000'000u / platform::kSoundRate;
            obs_api().obs_source_output_audio(source_, &audio);
        }
    }

    obs_source_t* source_;
    std::unique_ptr<platform::SoundCapture> capture_;
    std::atomic<bool> halt_{false};
    std::thread thread_;
};

// The capture handed from create_sound_source to libobs's create callback, which runs inside
// obs_source_create on the same thread.
std::mutex g_handover_mutex;
// Holds one capture at most. Taking it leaves null, so a second source created under the same
// handover gets none and its create callback returns null.
std::unique_ptr<platform::SoundCapture> g_handover;

const char* sound_name(void*) { return "HALVO son"; }

void* create_sound(obs_data_t*, obs_source_t* source) {
    std::unique_ptr<platform::SoundCapture> capture;
    {
        std::lock_guard lock(g_handover_mutex);
        capture = std::move(g_handover);
    }
    if (!capture) return nullptr;
    // The thread may fail to start, and an exception must not unwind through libobs's C code.
    try {
        return new GameSound(source, std::move(capture));
    } catch (...) {
        return nullptr;
    }
}

void destroy_sound(void* data) { delete static_cast<GameSound*>(data); }

}  // namespace

std::variant<std::unique_ptr<platform::SoundCapture>, std::string> open_recording_sound(const common::AudioChoice& audio) {
    platform::SoundSource source;
    if (auto* p = std::get_if<common::ProcessAudio>(&audio)) {
        auto pid = game_process(p->window);
        if (auto* why = std::get_if<std::string>(&pid)) {
            warn_sound_unavailable(*why);
            return std::move(*why);
        }
        source = {platform::SoundSource::Kind::game_process, std::get<std::uint32_t>(pid)};
    }
    auto opened = platform::open_sound_capture(source);
    if (auto* why = std::get_if<std::string>(&opened)) warn_sound_unavailable(*why);
    return opened;
}

void register_game_sound() {
    // The static initialiser runs once even with concurrent callers; if it throws, the next call
    // tries again.
    static const bool registered = [] {
        obs_source_info info{};
        info.id = kGameSoundId;
        info.type = OBS_SOURCE_TYPE_INPUT;
        info.output_flags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE;
        info.get_name = sound_name;
        info.create = create_sound;
        info.destroy = destroy_sound;
        obs_api().obs_register_source_s(&info, sizeof info);
        return true;
    }();
    (void)registered;
}

SoundHandover::SoundHandover(std::unique_ptr<platform::SoundCapture> capture) {
    std::lock_guard lock(g_handover_mutex);
    g_handover = std::move(capture);
}

SoundHandover::~SoundHandover() {
    std::lock_guard lock(g_handover_mutex);
    g_handover.reset();  // not taken: libobs made no source of ours
}

}  // namespace halvo::sidecar

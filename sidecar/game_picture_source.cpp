#include "sidecar/game_picture_source.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/signal_stack.hpp"
#include "platform/frame_source.hpp"
#include "sidecar/x11_targets.hpp"

namespace halvo::sidecar {

namespace {

using Clock = std::chrono::steady_clock;

// How often a capture without its window looks for it again.
constexpr auto kLookAgain = std::chrono::milliseconds(500);
// How often a monitor capture without the game looks for its window, to put its pixels in place.
constexpr auto kLookForGame = std::chrono::seconds(2);
// How long the making of the source waits for its first picture: a recording that starts on a
// picture does not begin black.
constexpr auto kFirstPictureWait = std::chrono::seconds(2);

std::optional<unsigned long> game_window(const std::string& selector) {
    if (selector.empty()) return std::nullopt;
    const auto parsed = common::parse_window_selector(selector);
    return parsed ? find_window(*parsed) : std::nullopt;
}

// One source: a thread grabbing on the recording's frame clock and handing each picture to libobs.
class GamePicture {
public:
    GamePicture(obs_source_t* source, PictureTarget target) : source_(source), target_(std::move(target)) {
        obs_api().obs_source_set_async_unbuffered(source_, true);
        thread_ = common::start_thread([this] {
            pthread_setname_np(pthread_self(), "halvo-image");
            run();
        });
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kFirstPictureWait, [&] { return first_tried_; });
    }
    ~GamePicture() {
        {
            std::lock_guard lock(mutex_);
            halt_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    GamePicture(const GamePicture&) = delete;
    GamePicture& operator=(const GamePicture&) = delete;

private:
    // The capture of the target now, or none while its window is missing.
    std::unique_ptr<platform::FrameSource> open() {
        platform::CaptureItem item;
        const auto window = game_window(target_.window);
        with_game_ = window.has_value();
        if (target_.kind == PictureTarget::Kind::window) {
            if (!window) return nullptr;
            item.kind = platform::CaptureItem::Kind::window;
            item.window = *window;
        } else {
            item.kind = platform::CaptureItem::Kind::monitor;
            item.window = window.value_or(0);
            item.monitor = monitor_name(list_monitors(), target_.monitor);
        }
        auto opened = platform::open_frame_source(item);
        if (auto* frames = std::get_if<std::unique_ptr<platform::FrameSource>>(&opened)) return std::move(*frames);
        return nullptr;
    }

    void show(const platform::BgraView& picture) {
        obs_source_frame frame{};
        frame.data[0] = const_cast<std::uint8_t*>(picture.pixels);
        frame.linesize[0] = std::uint32_t(picture.stride);
        frame.width = std::uint32_t(picture.width);
        frame.height = std::uint32_t(picture.height);
        frame.timestamp = obs_api().os_gettime_ns();
        // The fourth byte of an X image is not an alpha value.
        frame.format = VIDEO_FORMAT_BGRX;
        frame.full_range = true;
        obs_api().obs_source_output_video(source_, &frame);
    }

    void run() {
        const auto period = std::chrono::nanoseconds(1'000'000'000 / std::max<std::uint32_t>(target_.fps, 1));
        std::unique_ptr<platform::FrameSource> frames;
        auto next = Clock::now();
        auto look = next;
        platform::CaptureFrame frame;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_until(lock, next, [&] { return halt_; })) return;
            }
            if (const auto now = Clock::now(); now >= look) {
                if (!frames) {
                    frames = open();
                    look = now + kLookAgain;
                } else if (!with_game_ && target_.kind == PictureTarget::Kind::monitor && !target_.window.empty()) {
                    // The game came after the monitor capture began: its own pixels go in place now.
                    if (game_window(target_.window))
                        if (auto again = open()) frames = std::move(again);
                    look = now + kLookForGame;
                }
            }
            if (frames) {
                const auto outcome = frames->grab(frame);
                if (outcome == platform::GrabOutcome::frame) {
                    show(frame.picture);
                } else if (outcome == platform::GrabOutcome::closed) {
                    // The window went (the game may open a new one): nothing shows until then.
                    frames.reset();
                    obs_api().obs_source_output_video(source_, nullptr);
                }
            }
            if (!first_tried_) {
                {
                    std::lock_guard lock(mutex_);
                    first_tried_ = true;
                }
                wake_.notify_all();
            }
            next += period;
            while (next + period <= Clock::now()) next += period;
        }
    }

    obs_source_t* source_;
    const PictureTarget target_;
    bool with_game_ = false;  // used by the thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    bool halt_ = false;
    bool first_tried_ = false;  // the thread's first grab is done (written under mutex_)
    std::thread thread_;
};

const char* picture_name(void*) { return "HALVO image du jeu"; }

void* create_picture(obs_data_t* settings, obs_source_t* source) {
    try {
        return new GamePicture(source, picture_target(settings));
    } catch (...) {
        return nullptr;  // no thread: libobs drops the source
    }
}

void destroy_picture(void* data) { delete static_cast<GamePicture*>(data); }

}  // namespace

SettingsList picture_settings(const PictureTarget& target) {
    return {{"kind", target.kind == PictureTarget::Kind::monitor ? "monitor" : "window"},
            {"window", target.window},
            {"monitor", target.monitor},
            {"fps", target.fps}};
}

PictureTarget picture_target(obs_data_t* settings) {
    const ObsApi& obs = obs_api();
    PictureTarget t;
    t.kind = c_string_to_string(obs.obs_data_get_string(settings, "kind")) == "monitor" ? PictureTarget::Kind::monitor
                                                                                       : PictureTarget::Kind::window;
    t.window = c_string_to_string(obs.obs_data_get_string(settings, "window"));
    t.monitor = c_string_to_string(obs.obs_data_get_string(settings, "monitor"));
    t.fps = std::uint32_t(std::clamp<long long>(obs.obs_data_get_int(settings, "fps"), 1, 240));
    return t;
}

void register_game_picture() {
    static const bool registered = [] {
        obs_source_info info{};
        info.id = kGamePictureId;
        info.type = OBS_SOURCE_TYPE_INPUT;
        info.output_flags = OBS_SOURCE_ASYNC_VIDEO | OBS_SOURCE_DO_NOT_DUPLICATE;
        info.get_name = picture_name;
        info.create = create_picture;
        info.destroy = destroy_picture;
        obs_api().obs_register_source_s(&info, sizeof info);
        return true;
    }();
    (void)registered;
}

}  // namespace halvo::sidecar

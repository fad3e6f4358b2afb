#include "record/builtin/capture_engine.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"

namespace halvo::record::builtin {

namespace fs = std::filesystem;

// The capture thread and what it shares with the recorder at stop.
struct CaptureThread {
    std::mutex handler_mutex;  // held by the capture thread for each frame, by the stop after the join
    std::optional<CaptureHandler> handler;

    std::mutex halt_mutex;
    std::condition_variable wake;
    bool halt = false;

    std::optional<std::string> error;  // the thread's result; read only after the join
    std::atomic<bool> finished{false};
    std::thread thread;

    void stop() {
        {
            std::lock_guard lock(halt_mutex);
            halt = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
};

namespace {

std::int64_t capture_time(Instant instant) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count() / 100;
}

Instant instant_of(std::int64_t time) {
    return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::nanoseconds(time * 100)));
}

void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Grabs on absolute deadlines until halted, the item closes or the handler fails. A grab that
// ran late is followed at once by the next one; deadlines missed entirely are skipped. Each frame
// is stamped with its deadline: on a busy machine the thread wakes late by a few milliseconds now
// and then, and stamps taken on waking would put frames closer than the handler's minimum
// interval, which drops them. The deadline is the last one passed when the grab begins: when the
// encoder takes longer than a period (a loaded machine), the picture must not carry the deadline
// that was due while the previous one was still being encoded, or it plays that much too early.
void run_capture_loop(CaptureThread& c, platform::FrameSource& source, std::chrono::nanoseconds period) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    platform::CaptureFrame frame;
    for (;;) {
        {
            std::unique_lock lock(c.halt_mutex);
            if (c.wake.wait_until(lock, next, [&] { return c.halt; })) return;
        }
        for (const auto woke = Clock::now(); next + period <= woke;) next += period;
        frame.time = capture_time(next);
        const auto outcome = source.grab(frame);
        const auto now = Clock::now();
        if (outcome == platform::GrabOutcome::closed) {
            std::lock_guard lock(c.handler_mutex);
            on_capture_closed(*c.handler->shared);
            return;
        }
        {
            std::lock_guard lock(c.handler_mutex);
            auto error = outcome == platform::GrabOutcome::frame ? handle_capture_frame(*c.handler, frame, now)
                                                                 : pump_without_frame(*c.handler, now);
            if (error) {
                c.error = std::move(error);
                return;
            }
        }
        next += period;
        while (next + period <= now) next += period;
    }
}

// Stops both threads: the sound first, so that everything it sent is queued before the last pump.
void stop_threads(BuiltinCapture& capture) {
    if (capture.audio_stop) capture.audio_stop->store(true);
    if (capture.audio_thread.joinable()) capture.audio_thread.join();
    if (capture.capture) capture.capture->stop();
}

}  // namespace

std::int64_t min_frame_interval(std::uint32_t fps) {
    return (kTicksPerSecond / std::max<std::int64_t>(fps, 1)) * 9 / 10;
}

std::chrono::nanoseconds grab_period(std::uint32_t fps) {
    return std::chrono::nanoseconds(fps >= 60 ? 16'666'000 : 33'333'000);
}

namespace {

// The sound held back at the last pump, then what came since.
std::vector<AudioChunk> take_sound(CaptureHandler& handler) {
    auto chunks = std::exchange(handler.held_sound, {});
    auto queued = handler.audio_in->take_all();
    chunks.insert(chunks.end(), std::make_move_iterator(queued.begin()), std::make_move_iterator(queued.end()));
    return chunks;
}

// Where the last picture sent ends on the recording's clock.
std::optional<Instant> picture_end(const CaptureHandler& handler) {
    if (!handler.first_instant || !handler.first_timestamp || handler.last_sent_time == kNoFrameTime)
        return std::nullopt;
    return *handler.first_instant +
           std::chrono::duration_cast<Instant::duration>(std::chrono::nanoseconds(
               (handler.last_sent_time - *handler.first_timestamp + handler.frame_period) * 100));
}

}  // namespace

EncodeResult pump_audio(CaptureHandler& handler, Instant now, bool after_picture) {
    if (!handler.audio_in || !handler.first_instant) return std::nullopt;
    auto chunks = take_sound(handler);
    if (!handler.encoder) return std::nullopt;
    if (const auto end = picture_end(handler); after_picture && end)
        return pump_audio_to_picture(std::move(chunks), *handler.first_instant, now, *end, handler.samples_written,
                                     *handler.encoder, handler.held_sound);
    return pump_audio(std::move(chunks), *handler.first_instant, now, handler.samples_written, *handler.encoder);
}

EncodeResult handle_capture_frame(CaptureHandler& handler, const platform::CaptureFrame& frame, Instant now) {
    if (!handler.encoder) return std::nullopt;
    const std::int64_t t = frame.time;
    if (handler.last_frame_time != kNoFrameTime && t - handler.last_frame_time < handler.min_interval)
        return std::nullopt;
    handler.last_frame_time = t;
    CaptureShared& shared = *handler.shared;
    if (!handler.first_instant) {
        // The picture's own stamp, not the moment it was handled: on a busy machine the grab and
        // the encoder's start take a while, and the sound and the marks would start that late.
        handler.first_instant = std::min(instant_of(t), now);
        shared.first_frame->set(*handler.first_instant);
    }

    EncodeResult error;
    bool sent = false;
    if (!shared.hidden.load() || shared.frames.load() == 0) {
        if (!handler.first_timestamp) handler.first_timestamp = t;
        const auto picture = fit_picture(frame.picture, handler.width, handler.height, handler.canvas);
        error = handler.encoder->send_frame(picture, t - *handler.first_timestamp);
        if (!error) {
            shared.frames.fetch_add(1);
            handler.last_sent_time = t;
            sent = true;
        }
    }
    // While the picture is held (hidden) the sound goes on alone, up to the clock.
    if (!error) error = pump_audio(handler, now, sent);
    if (error) {
        shared.failed.store(true);
        handler.encoder.reset();  // completes the file as far as it can
    }
    return error;
}

EncodeResult pump_without_frame(CaptureHandler& handler, Instant now) {
    if (!handler.first_instant) {
        // Everything queued before the first frame would be dropped by the pump anyway.
        if (handler.audio_in) handler.audio_in->take_all();
        return std::nullopt;
    }
    auto error = pump_audio(handler, now);
    if (error) {
        handler.shared->failed.store(true);
        handler.encoder.reset();
    }
    return error;
}

void on_capture_closed(CaptureShared& shared) { shared.closed.store(true); }

void capture_game_audio(AudioChannel::Sender sender, platform::SoundSource source,
                        std::shared_ptr<std::atomic<bool>> stop, const SoundOpener& open_sound) {
    auto opened = open_sound(source);
    if (auto* error = std::get_if<std::string>(&opened)) {
        core::write_log("WARN", fmt::format(fmt::runtime(kSoundUnavailable), *error));
        return;
    }
    auto& sound = *std::get<std::unique_ptr<platform::SoundCapture>>(opened);
    SoundClock clock;
    while (!stop->load()) {
        std::vector<std::uint8_t> bytes;
        if (auto error = sound.read(bytes, std::chrono::milliseconds(200))) {
            core::write_log("WARN", fmt::format(fmt::runtime(kSoundUnavailable), *error));
            return;
        }
        if (bytes.empty()) continue;
        const auto captured = clock.stamp(bytes.size() / kAudioFrameBytes, std::chrono::steady_clock::now());
        if (!sender.send({std::move(bytes), captured})) return;
    }
}

BuiltinCapture::BuiltinCapture() = default;
BuiltinCapture::BuiltinCapture(BuiltinCapture&&) noexcept = default;

BuiltinCapture& BuiltinCapture::operator=(BuiltinCapture&& other) noexcept {
    if (this != &other) {
        stop_threads(*this);
        path = std::move(other.path);
        started = other.started;
        audio_stop = std::move(other.audio_stop);
        shared = std::move(other.shared);
        capture = std::move(other.capture);
        audio_thread = std::move(other.audio_thread);
    }
    return *this;
}

BuiltinCapture::~BuiltinCapture() { stop_threads(*this); }

bool BuiltinCapture::capture_ended() const { return !capture || capture->finished.load(); }

std::variant<StartedCapture, std::string> start_builtin_capture(const CaptureRequest& request,
                                                                const CaptureServices& services) {
    std::error_code ec;
    if (request.path.has_parent_path()) {
        fs::create_directories(request.path.parent_path(), ec);
        if (ec) return fmt::format("dossier : {}", ec.message());
    }

    BuiltinCapture capture;
    capture.path = request.path;
    capture.audio_stop = std::make_shared<std::atomic<bool>>(false);
    capture.shared = std::make_shared<CaptureShared>();

    std::optional<AudioChannel::Receiver> audio_in;
    if (request.audio) {
        auto [sender, receiver] = AudioChannel::open();
        try {
            capture.audio_thread = common::start_thread(
                [sender = std::move(sender), source = *request.audio, stop = capture.audio_stop,
                 open = services.open_sound]() mutable {
                    name_this_thread("halvo-son");
                    capture_game_audio(std::move(sender), source, stop, open);
                });
            audio_in.emplace(std::move(receiver));
        } catch (const std::system_error&) {
            // No audio thread: the recording goes on without a sound track.
        }
    }

    platform::CaptureItem item;
    item.kind = request.monitor ? platform::CaptureItem::Kind::monitor : platform::CaptureItem::Kind::window;
    item.window = request.game_window;
    item.monitor = request.monitor.value_or("");
    EncoderSettings settings{request.path, request.width, request.height, request.fps, request.bitrate,
                             audio_in.has_value()};

    auto thread = std::make_shared<CaptureThread>();
    std::promise<EncodeResult> ready;
    auto ready_result = ready.get_future();
    try {
        thread->thread = common::start_thread([c = thread.get(), ready = std::move(ready), item, settings, &services,
                                               shared = capture.shared,
                                               audio = std::move(audio_in), fps = request.fps]() mutable {
            auto source = services.open_source(item);
            if (auto* error = std::get_if<std::string>(&source)) {
                c->finished.store(true);
                ready.set_value(*error);
                return;
            }
            auto encoder = services.open_encoder(settings);
            if (auto* error = std::get_if<std::string>(&encoder)) {
                c->finished.store(true);
                ready.set_value(*error);
                return;
            }
            CaptureHandler& h = c->handler.emplace();
            h.encoder = std::move(std::get<std::unique_ptr<MediaEncoder>>(encoder));
            h.width = std::int32_t(settings.width);
            h.height = std::int32_t(settings.height);
            h.min_interval = min_frame_interval(fps);
            h.frame_period = kTicksPerSecond / std::max<std::uint32_t>(fps, 1);
            h.audio_in = std::move(audio);
            h.shared = shared;
            auto& frames = *std::get<std::unique_ptr<platform::FrameSource>>(source);
            ready.set_value(std::nullopt);
            run_capture_loop(*c, frames, grab_period(fps));
            c->finished.store(true);
        });
    } catch (const std::system_error&) {
        // The promise went with the thread that could not start: the future reports it broken.
    }
    capture.capture = thread;

    EncodeResult error;
    try {
        error = ready_result.get();
    } catch (const std::future_error&) {
        error = "le fil de capture ne démarre pas";
    }
    if (error) {
        stop_threads(capture);
        fs::remove(request.path, ec);
        return fmt::format("capture : {}", *error);
    }
    capture.started = std::chrono::steady_clock::now();
    const bool monitor = request.monitor.has_value();
    return StartedCapture{std::move(capture), std::string(monitor ? kMonitorEngineLabel : kWindowEngineLabel)};
}

std::variant<fs::path, std::string> finish_capture(CaptureHandler& handler, const fs::path& path,
                                                   std::optional<std::string> halt_error, Instant now) {
    // The sound ends with the last picture, so both tracks end together; while the picture was
    // held (the game hidden), with the stop. An error here changes nothing: the file is finished
    // below anyway.
    if (handler.audio_in && handler.first_instant && handler.encoder) {
        Instant end = now;
        if (const auto last = picture_end(handler); last && !(handler.shared && handler.shared->hidden.load()))
            end = *last;
        finish_audio(take_sound(handler), *handler.first_instant, end, handler.samples_written, *handler.encoder);
    }
    std::optional<std::string> text;
    if (halt_error) text = fmt::format("arrêt : {}", *halt_error);
    if (auto encoder = std::move(handler.encoder)) {
        if (auto error = encoder->finish()) text = fmt::format("fichier : {}", *error);
    }
    if (!handler.shared || handler.shared->frames.load() == 0) {
        std::error_code ec;
        fs::remove(path, ec);
        return std::string(kNoFrameReceived);
    }
    if (text) return *text;
    return path;
}

std::variant<fs::path, std::string> stop_builtin_capture(BuiltinCapture& capture) {
    stop_threads(capture);
    if (!capture.capture) return std::string(kNoFrameReceived);
    std::lock_guard lock(capture.capture->handler_mutex);
    auto& handler = capture.capture->handler;
    if (!handler) {
        std::error_code ec;
        fs::remove(capture.path, ec);
        return std::string(kNoFrameReceived);
    }
    return finish_capture(*handler, capture.path, capture.capture->error, std::chrono::steady_clock::now());
}

}  // namespace halvo::record::builtin

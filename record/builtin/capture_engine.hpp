#pragma once
// The built-in capture engine: records the game window, or the monitor that shows the game, with
// its sound into one H.264 + AAC MP4 file, without the sidecar.
//
// Three threads take part: the capture thread (grabs on absolute deadlines, runs the frame
// handler, which encodes pictures and pumps the sound), the audio thread "halvo-son" (reads the
// sound server and only queues raw chunks), and the recorder, which starts and stops the engine
// and talks to it through CaptureShared:
//   - reads `closed`, `failed`, `frames` and `first_frame` (the recording clock runs from it:
//     ActiveRecording.start shares the same RecordingStart);
//   - writes `hidden` while the game is off screen (the file then holds its last picture while
//     the sound goes on);
//   - asks BuiltinCapture::capture_ended() whether the capture thread is over.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/frame_source.hpp"
#include "platform/sound_capture.hpp"
#include "record/builtin/audio_pump.hpp"
#include "record/builtin/video_encoder.hpp"
#include "record/state/event_marks.hpp"

namespace halvo::record::builtin {

inline constexpr std::string_view kWindowEngineLabel = "Windows · fenêtre du jeu";
inline constexpr std::string_view kMonitorEngineLabel = "Windows · écran du jeu";
inline constexpr std::string_view kNoFrameReceived = "aucune image reçue";
using platform::kSoundUnavailable;

struct CaptureRequest {
    std::uint64_t game_window = 0;
    // What is captured: none, the game window itself; else the monitor with this output name.
    std::optional<std::string> monitor;
    std::uint32_t width = 0;  // encoded picture size, even and at least 2
    std::uint32_t height = 0;
    std::uint32_t fps = 30;  // 30 or 60
    std::uint32_t bitrate = 0;
    std::optional<platform::SoundSource> audio;  // none: no sound track
    std::filesystem::path path;
};

// Shared by the recorder, the capture thread and the frame handler; one per recording.
struct CaptureShared {
    std::atomic<std::uint64_t> frames{0};  // pictures handed to the encoder
    std::shared_ptr<state::RecordingStart> first_frame = std::make_shared<state::RecordingStart>();
    std::atomic<bool> closed{false};  // the captured window or monitor went away
    std::atomic<bool> failed{false};  // the encoder failed and was closed
    std::atomic<bool> hidden{false};  // written by the recorder: keep the last picture
};

inline constexpr std::int64_t kNoFrameTime = std::numeric_limits<std::int64_t>::min();

// The frame handler's state; lives on the capture thread, behind the capture's mutex.
struct CaptureHandler {
    std::unique_ptr<MediaEncoder> encoder;  // none after an error or once finished
    std::int32_t width = 0;                 // the encoder's picture size
    std::int32_t height = 0;
    std::optional<std::int64_t> first_timestamp;  // time of the first picture sent (100 ns units)
    std::int64_t last_frame_time = kNoFrameTime;  // time of the last accepted frame
    std::int64_t last_sent_time = kNoFrameTime;   // time of the last picture sent to the encoder
    std::int64_t min_interval = 0;
    std::int64_t frame_period = kTicksPerSecond / 30;  // 100 ns units
    std::optional<Instant> first_instant;  // the first picture's stamp: where both tracks start
    std::optional<AudioChannel::Receiver> audio_in;
    std::uint64_t samples_written = 0;
    std::vector<AudioChunk> held_sound;  // sound past the last picture, waiting for the next one
    std::shared_ptr<CaptureShared> shared;
    std::vector<std::uint8_t> canvas;  // reused for pictures of another size
};

// Smallest distance between accepted frames, 100 ns units: 90 % of the frame period.
std::int64_t min_frame_interval(std::uint32_t fps);
// Time between two grabs: 33,333,000 ns at 30 frames/s, 16,666,000 ns at 60.
std::chrono::nanoseconds grab_period(std::uint32_t fps);

// One grabbed frame. Frames closer than min_interval to the last accepted one are skipped; the
// first is always sent, later ones only while not hidden; the sound is pumped after every
// accepted frame. An encoder or pump error sets `failed`, drops the encoder (completing the file
// as far as it can) and is returned; frames after that are ignored.
EncodeResult handle_capture_frame(CaptureHandler& handler, const platform::CaptureFrame& frame, Instant now);
// A grab that gave no picture (window unmapped or iconified): the sound still goes to the
// encoder, so that it follows the clock and does not pile up in memory for as long as the game
// stays out of sight. An error fails the capture as in handle_capture_frame.
EncodeResult pump_without_frame(CaptureHandler& handler, Instant now);
// The captured item went away.
void on_capture_closed(CaptureShared& shared);
// Hands the queued sound to the encoder (nothing without sound or before the first frame); right
// after a picture was sent, only up to that picture's end (see pump_audio_to_picture).
EncodeResult pump_audio(CaptureHandler& handler, Instant now, bool after_picture = false);

// Body of the audio thread: reads the sound and sends it in chunks until `stop` is set or the
// receiver is gone. A failure logs kSoundUnavailable and ends the thread.
using SoundOpener = std::function<std::variant<std::unique_ptr<platform::SoundCapture>, std::string>(
    const platform::SoundSource&)>;
void capture_game_audio(AudioChannel::Sender sender, platform::SoundSource source,
                        std::shared_ptr<std::atomic<bool>> stop, const SoundOpener& open_sound);

// The platform services the engine is built from; tests put stand-ins in their place.
struct CaptureServices {
    std::function<std::variant<std::unique_ptr<platform::FrameSource>, std::string>(const platform::CaptureItem&)>
        open_source = platform::open_frame_source;
    std::function<std::variant<std::unique_ptr<MediaEncoder>, std::string>(const EncoderSettings&)> open_encoder =
        open_media_encoder;
    SoundOpener open_sound = platform::open_sound_capture;
};

struct CaptureThread;

// The running engine, held by the recorder's ActiveRecording. Dropping it without
// stop_builtin_capture still stops its threads and completes the file.
struct BuiltinCapture {
    std::filesystem::path path;
    Instant started{};
    std::shared_ptr<std::atomic<bool>> audio_stop;
    std::shared_ptr<CaptureShared> shared;
    std::shared_ptr<CaptureThread> capture;
    std::thread audio_thread;

    BuiltinCapture();
    BuiltinCapture(BuiltinCapture&&) noexcept;
    BuiltinCapture& operator=(BuiltinCapture&&) noexcept;
    ~BuiltinCapture();

    // The capture thread is over (stopped, failed, or its item closed).
    bool capture_ended() const;
};

struct StartedCapture {
    BuiltinCapture capture;
    std::string label;  // kWindowEngineLabel or kMonitorEngineLabel
};

// "dossier : {}" when the file's folder cannot be made; "capture : {}" (and no file left) when
// the item cannot be captured or the encoder cannot be opened.
std::variant<StartedCapture, std::string> start_builtin_capture(const CaptureRequest& request,
                                                                const CaptureServices& services = {});

// Stops the sound, then the capture, and completes the file. The output path, or "arrêt : {}",
// "fichier : {}", or kNoFrameReceived (file deleted) when no picture was ever sent.
std::variant<std::filesystem::path, std::string> stop_builtin_capture(BuiltinCapture& capture);

// The last steps of the stop, once both threads are over: pumps the sound once, finishes the
// encoder, and deletes the file when no frame was sent. halt_error: the capture thread's error.
std::variant<std::filesystem::path, std::string> finish_capture(CaptureHandler& handler,
                                                                const std::filesystem::path& path,
                                                                std::optional<std::string> halt_error, Instant now);

}  // namespace halvo::record::builtin

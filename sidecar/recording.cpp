#include "sidecar/recording.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "sidecar/black_detector.hpp"
#include "sidecar/child_processes.hpp"
#include "sidecar/events.hpp"
#include "sidecar/game_picture_source.hpp"
#include "sidecar/game_sound_source.hpp"
#include "sidecar/muxer_watch.hpp"
#include "sidecar/picture_repeats.hpp"
#include "common/window_match.hpp"
#include "sidecar/recorded_file.hpp"
#include "sidecar/side_thread.hpp"
#include "sidecar/stream_guard.hpp"

namespace halvo::sidecar {

namespace fs = std::filesystem;
namespace txt = common::sidecar_text;
using common::json;

namespace {

constexpr const char* kAacId = "ffmpeg_aac";
constexpr const char* kFileOutputId = "ffmpeg_muxer";
// The `error` event of a failed stop for which libobs gave no text.
constexpr const char* kStopFailed = "enregistrement arrêté en échec (code {})";
constexpr const char* kStopWaiting = "arrêt : {} toujours en cours après {} s";
constexpr const char* kStopForcing = "arrêt : {} forcé, pas fini après {} s";
constexpr const char* kStillFinishing = "arrêt : libobs finit encore après {} s";
constexpr auto kStopNoticeEvery = std::chrono::seconds(5);
constexpr const char* kReplayOutputId = "replay_buffer";
constexpr const char* kSaveGivenUp = "sauvegarde du replay {} sans réponse de libobs après {} s : abandonnée";
constexpr const char* kSavesAskedAgain = " ; les sauvegardes demandées depuis sont demandées à libobs";
constexpr const char* kMuxerStalled = "muxer de libobs sans progrès depuis {} s sur {} ({}) : arrêté";
constexpr const char* kReplayRestarted = "{} : relancé, il tient l’enregistrement depuis {:.1f} s";
constexpr const char* kReplayNotRestarted = "{} : relance refusée par libobs ({})";
constexpr const char* kSaveAnsweredLate = "sauvegarde du replay {} : réponse de libobs après l’abandon";
constexpr const char* kFragmentedMuxing = "movflags=frag_keyframe+empty_moov+default_base_moof frag_duration=2000000";
constexpr const char* kReplayNamePrefix = "HALVO_replay_";
constexpr const char* kReplayNameFormat = "HALVO_replay_%CCYY-%MM-%DD_%hh-%mm-%ss";
// The graphics module libobs loads for its picture work: OpenGL over EGL.
constexpr const char* kGraphicsModule = "libobs-opengl.so.1";

// A text for libobs: its bytes without NUL characters.
std::string to_c_string(std::string_view text) {
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

bool offered(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// libobs hands back a placeholder object for an unknown source id, so unknown ids are refused here.
obs_source_t* create_source(const std::string& id, const std::string& name, const SettingsList& settings) {
    const ObsApi& obs = obs_api();
    if (!offered(list_type_ids(obs.obs_enum_source_types), id)) return nullptr;
    obs_data_t* data = settings_to_obs_data(settings);
    obs_source_t* source = obs.obs_source_create(id.c_str(), to_c_string(name).c_str(), data, nullptr);
    obs.obs_data_release(data);
    return source;
}

obs_source_t* create_capture_source(const CaptureCandidate& candidate, std::uint32_t fps) {
    auto settings = candidate_settings(candidate, fps);
    if (!settings) return nullptr;
    return create_source(candidate.source_id, fmt::format("HALVO image ({})", candidate.display_name), *settings);
}

// The recording's sound source, or nullptr when the sound cannot be captured: the start goes on
// without it, and a missing game sound is told as before `started`.
obs_source_t* create_sound_source(const common::AudioChoice& audio) {
    if (std::holds_alternative<common::NoAudio>(audio)) return nullptr;
    const bool game = std::holds_alternative<common::ProcessAudio>(audio);
    obs_source_t* sound = nullptr;
    auto opened = open_recording_sound(audio);
    if (auto* capture = std::get_if<std::unique_ptr<platform::SoundCapture>>(&opened)) {
        SoundHandover handover(std::move(*capture));
        sound = create_source(kGameSoundId, game ? "HALVO son du jeu" : "HALVO son du PC", {});
    }
    if (!sound && game) emit_error(txt::kGameSoundUnavailable);
    return sound;
}

// A line on the replay saves, among libobs's own warnings.
void tell_saves(const std::string& text) { relay_stderr_line(log_line(LOG_WARNING, text)); }

void on_output_stop(void* data, calldata_t* cd) noexcept {
    auto* context = static_cast<OutputSignalContext*>(data);
    const ObsApi& obs = obs_api();
    long long code = 0;
    if (!obs.calldata_get_data(cd, "code", &code, sizeof code)) code = 0;
    std::string text = c_string_to_string(obs.obs_output_get_last_error(context->output));
    if (context->saves) {
        // libobs stops the replay buffer itself when a save's muxer fails under it: from then on it
        // keeps nothing and saves nothing. Noticed here, it is started again from the command loop.
        auto& saves = *context->saves;
        std::lock_guard saves_lock(saves.mutex);
        if (!saves.stopping && context->output == saves.output && !saves.lost) saves.lost.emplace(code, text);
    }
    std::lock_guard lock(context->mutex);
    if (auto channel = context->channel) {
        std::lock_guard channel_lock(channel->mutex);
        channel->results.emplace_back(code, std::move(text));
        channel->arrived.notify_all();
    }
}

// The replay file libobs names as the last one it wrote, "" when none.
std::string last_replay_path(obs_output_t* output) {
    const ObsApi& obs = obs_api();
    calldata_t cd{};
    std::string path;
    proc_handler_t* handler = obs.obs_output_get_proc_handler(output);
    if (handler && obs.proc_handler_call(handler, "get_last_replay", &cd)) {
        const char* text = nullptr;
        if (obs.calldata_get_string(&cd, "path", &text)) path = c_string_to_string(text);
    }
    if (!cd.fixed && cd.stack) obs.bfree(cd.stack);
    return path;
}

// Asks libobs for a save of the replay buffer, the saves' lock held.
void ask_libobs_save(ReplaySaves& saves) {
    if (!saves.output) {
        // The recording stops: nothing more is saved.
        saves.line.refused();
        return;
    }
    const ObsApi& obs = obs_api();
    calldata_t cd{};
    proc_handler_t* handler = obs.obs_output_get_proc_handler(saves.output);
    const bool ok = handler && obs.proc_handler_call(handler, "save", &cd);
    if (!cd.fixed && cd.stack) obs.bfree(cd.stack);
    if (ok) {
        saves.line.asked(std::chrono::steady_clock::now());
    } else {
        saves.line.refused();
        // Numbered: an error that names no save answers none (the end of the recording is told so).
        emit_event(common::save_error_event(txt::kReplaySaveRefused, saves.line.received()));
    }
}

// Seconds of the recording at a time of libobs's clock (the monotonic clock, as steady_clock).
double recording_second(const ReplaySaves& saves, std::uint64_t at_ns) {
    const auto since = std::chrono::nanoseconds(static_cast<std::int64_t>(at_ns)) - saves.started_at.time_since_epoch();
    return std::round(std::chrono::duration<double>(since).count() * 1000.0) / 1000.0;
}

// What a file answering those commands holds: it ends at the first frame past the moment libobs
// was asked, and holds at most the replay buffer's length before it.
common::SavedFile saved_file(const ReplaySaves& saves, const ReplaySaveLine::Answer& answer) {
    common::SavedFile file;
    file.save = answer.number;
    const auto end_ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(answer.asked.time_since_epoch()).count());
    file.end = recording_second(saves, end_ns);
    // The buffer keeps a few seconds more than its length, to the key frame before it.
    const std::uint64_t span = (std::uint64_t{saves.replay_seconds} + 10) * 1'000'000'000;
    for (const auto& [from, to] : picture_repeats().between(end_ns > span ? end_ns - span : 0, end_ns))
        file.repeats.emplace_back(recording_second(saves, from), recording_second(saves, to));
    return file;
}

// Why the file libobs named for a save makes no clip: missing, or empty (libobs's muxer gave up
// at its first write, on a full disk), which is then removed. None for a file with something in
// it, or when libobs named none.
std::optional<std::string> unusable_save_file(const std::string& path, std::uint64_t number) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return fmt::format(fmt::runtime(txt::kReplaySaveMissing), number, path);
    if (!fs::is_regular_file(status) || fs::file_size(path, ec) != 0 || ec) return std::nullopt;
    fs::remove(path, ec);
    return fmt::format(fmt::runtime(txt::kReplaySaveEmpty), number, path);
}

void on_replay_saved(void* data, calldata_t*) noexcept {
    auto* context = static_cast<OutputSignalContext*>(data);
    std::string path = last_replay_path(context->output);
    if (!context->saves) {
        emit_event(common::saved_event(path));
        return;
    }
    try {
        auto& saves = *context->saves;
        std::lock_guard lock(saves.mutex);
        const auto answer = saves.line.saved(path, context->output != saves.output && !saves.stopping);
        if (!answer) {
            emit_event(common::saved_event(path));
            return;
        }
        if (answer->late) tell_saves(fmt::format(fmt::runtime(kSaveAnsweredLate), answer->number));
        if (answer->writer_ended) {
            // Its muxer was ended midway: the file cannot be read, and nothing else names it.
            std::error_code ec;
            fs::remove(path, ec);
            path.clear();
        }
        if (auto failure = unusable_save_file(path, answer->number)) {
            emit_event(common::save_error_event(*failure, answer->number));
        } else {
            emit_event(common::saved_event(path, saved_file(saves, *answer)));
        }
        // The commands that came meanwhile: one file for them all, from now.
        if (answer->ask_again) ask_libobs_save(saves);
    } catch (...) {
    }
}

// The replay file libobs's muxer writes now, "" when none: libobs names a replay file only once
// written, so the one it writes is known by its muxer's argument.
std::string replay_file_written(const std::string& folder) {
    if (folder.empty()) return {};
    return descendant_argument([&](std::string_view argument) {
        const fs::path file(argument);
        return argument.starts_with(folder) && file.filename().string().starts_with(kReplayNamePrefix) &&
               file.extension() == ".mp4";
    });
}

// Gives up in the bookkeeping the save libobs has not answered within its bound, says so, and,
// unless the recording stops, asks libobs for the saves waiting behind it. Its muxer, slow or
// not, is left alone: it is ended only when it makes no progress.
void give_up_overdue(ReplaySaves& saves, bool ask_waiting) {
    std::lock_guard lock(saves.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!saves.line.overdue(now) || !saves.output) return;
    const auto given_up = saves.line.give_up_overdue(now, replay_file_written(saves.folder));
    if (!given_up) return;
    std::string text = fmt::format(fmt::runtime(kSaveGivenUp), given_up->number,
                                   std::chrono::duration_cast<std::chrono::seconds>(given_up->waited).count());
    ask_waiting = ask_waiting && given_up->ask_waiting;
    if (ask_waiting) text += kSavesAskedAgain;
    tell_saves(text);
    if (ask_waiting) ask_libobs_save(saves);
}

// Ends the muxer of a replay file once it has made no progress for kMuxerStill: hung, it holds
// every later save (libobs writes one file at a time) and the replay buffer's stop.
void end_stalled_muxer(RecordingSession& session) {
    auto& saves = *session.saves;
    const std::string writing = replay_file_written(saves.folder);
    std::optional<MuxerWork> work;
    if (auto done = work_of_descendants_naming(writing)) {
        std::error_code ec;
        const auto size = fs::file_size(writing, ec);
        work = MuxerWork{done->cpu_ticks, done->io_bytes, ec ? 0 : size};
    }
    const auto now = std::chrono::steady_clock::now();
    if (!session.muxer_stall.look(writing, work, now)) return;
    const auto still = std::chrono::duration_cast<std::chrono::seconds>(session.muxer_stall.still_for(now));
    session.muxer_stall.look({}, std::nullopt, now);
    const auto ended = kill_descendants_naming(writing);
    if (ended.empty()) return;
    {
        std::lock_guard lock(saves.mutex);
        saves.line.writer_ended(writing);
    }
    tell_saves(fmt::format(fmt::runtime(kMuxerStalled), still.count(), writing, fmt::join(ended, ", ")));
}

void release_outputs(std::vector<StartedOutput>& outputs) {
    const ObsApi& obs = obs_api();
    for (auto& o : outputs) obs.obs_output_stop(o.output);
    for (auto& o : outputs) obs.obs_output_release(o.output);
    outputs.clear();
}

void release_sources_and_encoders(std::vector<obs_source_t*>& sources, std::vector<obs_encoder_t*>& encoders) {
    const ObsApi& obs = obs_api();
    obs.obs_set_output_source(0, nullptr);
    obs.obs_set_output_source(1, nullptr);
    for (auto* s : sources) obs.obs_source_release(s);
    for (auto* e : encoders) obs.obs_encoder_release(e);
    sources.clear();
    encoders.clear();
}

struct OutputSpec {
    SettingsList obs_settings;
    std::string type_id;
    bool is_replay = false;
};

// The output its description asks for, on the encoders, its signals connected, not started yet; no output when
// libobs offers none of its type.
StartedOutput create_output(const OutputSpec& spec, obs_encoder_t* video, obs_encoder_t* aac,
                            const std::shared_ptr<ReplaySaves>& saves) {
    const ObsApi& obs = obs_api();
    if (!offered(list_type_ids(obs.obs_enum_output_types), spec.type_id)) return {};
    obs_data_t* data = settings_to_obs_data(spec.obs_settings);
    obs_output_t* output =
        obs.obs_output_create(spec.type_id.c_str(), spec.is_replay ? "HALVO replay" : "HALVO fichier", data, nullptr);
    obs.obs_data_release(data);
    if (!output) return {};
    obs.obs_output_set_video_encoder(output, video);
    if (aac) obs.obs_output_set_audio_encoder(output, aac, 0);

    // libobs may call the handlers until the process ends, so the context is never freed.
    auto* context = new OutputSignalContext;
    context->channel = std::make_shared<StopChannel>();
    context->output = output;
    if (spec.is_replay) context->saves = saves;
    signal_handler_t* signals = obs.obs_output_get_signal_handler(output);
    obs.signal_handler_connect(signals, "stop", on_output_stop, context);
    if (spec.is_replay) obs.signal_handler_connect(signals, "saved", on_replay_saved, context);
    return {output, context->channel, spec.is_replay};
}

// A replay buffer libobs stopped on its own keeps nothing and saves nothing more. Its saves not
// begun are answered as lost with it, and a new replay buffer takes its place (the stopped one
// would keep its old pictures in front of the new ones); the stopped one is released at the stop,
// where its muxer has its bound. Said to the desktop program with the second the new one holds
// the recording from.
void restart_lost_replay(RecordingSession& session) {
    const ObsApi& obs = obs_api();
    auto& saves = *session.saves;
    const std::string writing = replay_file_written(saves.folder);
    std::pair<std::int64_t, std::string> lost;
    std::optional<std::uint64_t> lost_saves;
    {
        std::lock_guard lock(saves.mutex);
        if (!saves.lost) return;
        lost = std::move(*saves.lost);
        saves.lost.reset();
        saves.output = nullptr;
        saves.running = false;
        lost_saves = saves.line.buffer_lost(writing);
    }
    const auto& [code, why] = lost;
    const std::string stopped = fmt::format(fmt::runtime(txt::kReplayStopped), code) + (why.empty() ? "" : " : " + why);
    // A muxer that gave up at its first write (a full disk) leaves an empty file that libobs never
    // tells: it is no save's.
    if (const auto last = last_replay_path(session.replay_output); !last.empty()) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(last, ec)) && fs::file_size(last, ec) == 0 && !ec) fs::remove(last, ec);
    }
    if (lost_saves)
        emit_event(common::save_error_event(fmt::format(fmt::runtime(txt::kSavesLost), *lost_saves, stopped), *lost_saves));

    obs_output_t* old = session.replay_output;
    obs_encoder_t* video = session.encoder_list.empty() ? nullptr : session.encoder_list.front();
    obs_encoder_t* aac = session.encoder_list.size() > 1 ? session.encoder_list[1] : nullptr;
    StartedOutput fresh = create_output({session.replay_settings, kReplayOutputId, true}, video, aac, session.saves);
    std::string refused;
    if (fresh.output && !obs.obs_output_start(fresh.output)) {
        refused = c_string_to_string(obs.obs_output_get_last_error(fresh.output));
        obs.obs_output_release(fresh.output);
        fresh = {};
    } else if (!fresh.output) {
        refused = fmt::format(fmt::runtime(txt::kOutputUnavailable), kReplayOutputId);
    }
    std::erase_if(session.outputs, [&](const StartedOutput& o) { return o.output == old; });
    if (fresh.output) session.outputs.push_back(fresh);
    session.retired.push_back(old);
    session.replay_output = fresh.output;
    const double from = std::chrono::duration<double>(std::chrono::steady_clock::now() - session.started_at).count();
    {
        std::lock_guard lock(saves.mutex);
        saves.output = fresh.output;
        saves.running = fresh.output != nullptr;
    }
    common::ReplayRestart restart;
    restart.code = code;
    if (!why.empty()) restart.error = why;
    restart.running = fresh.output != nullptr;
    restart.from = std::round(from * 1000.0) / 1000.0;
    tell_saves(fresh.output ? fmt::format(fmt::runtime(kReplayRestarted), stopped, from)
                            : fmt::format(fmt::runtime(kReplayNotRestarted), stopped, refused));
    emit_event(common::replay_event(restart));
}

}  // namespace

CaptureCandidate window_capture_candidate(const std::string& window, const std::string& label) {
    CaptureCandidate c;
    c.target = CaptureCandidate::Target::window;
    c.display_name = label;
    c.source_id = kGamePictureId;
    c.selector = window;
    return c;
}

CaptureCandidate monitor_capture_candidate(const std::string& monitor, std::int64_t method, const std::string& game_window) {
    CaptureCandidate c;
    c.target = CaptureCandidate::Target::monitor;
    c.display_name = method == 2 ? kMonitorMethod2Label : kMonitorMethod1Label;
    c.source_id = kGamePictureId;
    c.selector = monitor;
    c.game_window = game_window;
    return c;
}

// Both window methods are the same capture of the game's own pixels; the second one, reached
// after a black picture, opens it afresh.
std::vector<CaptureCandidate> capture_candidates(const common::CaptureSource& source) {
    if (auto* w = std::get_if<common::WindowSource>(&source))
        return {window_capture_candidate(w->window, kWindowLabel),
                window_capture_candidate(w->window, kWindowReopenedLabel)};
    const auto& m = std::get<common::MonitorSource>(source);
    const std::string game = m.window.value_or("");
    std::vector<CaptureCandidate> out;
    if (m.method == 2) out = {monitor_capture_candidate(m.monitor, 2, game), monitor_capture_candidate(m.monitor, 1, game)};
    else out = {monitor_capture_candidate(m.monitor, 1, game), monitor_capture_candidate(m.monitor, 2, game)};
    if (m.window) out.push_back(window_capture_candidate(*m.window, kWindowLabel));
    return out;
}

std::optional<SettingsList> candidate_settings(const CaptureCandidate& c, std::uint32_t fps) {
    PictureTarget target;
    target.fps = fps;
    if (c.target == CaptureCandidate::Target::monitor) {
        target.kind = PictureTarget::Kind::monitor;
        target.monitor = c.selector;
        // A game spec that names no window only leaves the screen to capture.
        if (common::parse_window_selector(c.game_window)) target.window = c.game_window;
        return picture_settings(target);
    }
    if (!common::parse_window_selector(c.selector)) return std::nullopt;
    target.kind = PictureTarget::Kind::window;
    target.window = c.selector;
    return picture_settings(target);
}

std::vector<std::string> preferred_encoders(const std::vector<std::string>& available) {
    static const std::vector<std::string> preference = {"obs_nvenc_h264_tex", "jim_nvenc", "h264_texture_amf",
                                                        "obs_qsv11_v2",       "obs_qsv11", "obs_x264"};
    std::vector<std::string> out;
    for (const auto& id : preference)
        if (offered(available, id)) out.push_back(id);
    return out;
}

VideoSize clamp_video(const common::StartCommand& s) {
    VideoSize v;
    v.fps = std::clamp<std::uint32_t>(s.fps, 10, 120);
    v.base_width = std::max<std::uint32_t>(s.base_width, 2);
    v.base_height = std::max<std::uint32_t>(s.base_height, 2);
    v.width = std::max<std::uint32_t>(s.width, 2) & ~1u;
    v.height = std::max<std::uint32_t>(s.height, 2) & ~1u;
    return v;
}

obs_video_info video_info(const VideoSize& size) {
    obs_video_info ovi{};
    ovi.graphics_module = kGraphicsModule;
    ovi.fps_num = size.fps;
    ovi.fps_den = 1;
    ovi.base_width = size.base_width;
    ovi.base_height = size.base_height;
    ovi.output_width = size.width;
    ovi.output_height = size.height;
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.adapter = 0;
    ovi.gpu_conversion = true;
    ovi.colorspace = VIDEO_CS_709;
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.scale_type = OBS_SCALE_BICUBIC;
    return ovi;
}

obs_data_t* settings_to_obs_data(const SettingsList& settings) {
    const ObsApi& obs = obs_api();
    obs_data_t* data = obs.obs_data_create();
    for (const auto& [key, value] : settings) {
        std::string k = to_c_string(key);
        if (value.is_boolean()) {
            obs.obs_data_set_bool(data, k.c_str(), value.get<bool>());
        } else if (value.is_number_integer() && !value.is_number_unsigned()) {
            obs.obs_data_set_int(data, k.c_str(), value.get<std::int64_t>());
        } else if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            obs.obs_data_set_int(data, k.c_str(), u <= limit ? static_cast<std::int64_t>(u) : 0);
        } else if (value.is_number_float()) {
            obs.obs_data_set_int(data, k.c_str(), 0);
        } else if (value.is_string()) {
            obs.obs_data_set_string(data, k.c_str(), to_c_string(value.get<std::string>()).c_str());
        }
    }
    return data;
}

std::vector<std::string> list_type_ids(bool (*enumerate)(size_t, const char**)) {
    std::vector<std::string> out;
    const char* id = nullptr;
    for (size_t k = 0; enumerate(k, &id); ++k) out.push_back(c_string_to_string(id));
    return out;
}

std::vector<std::string> list_encoder_types() { return list_type_ids(obs_api().obs_enum_encoder_types); }

std::unique_ptr<RecordingSession> start_recording(const common::StartCommand& start) {
    const ObsApi& obs = obs_api();
    const VideoSize size = clamp_video(start);

    obs_video_info ovi = video_info(size);
    if (int code = obs.obs_reset_video(&ovi); code != 0) {
        emit_error(fmt::format(fmt::runtime(txt::kVideoResetRefused), code));
        return nullptr;
    }

    register_game_picture();
    register_game_sound();

    auto session = std::make_unique<RecordingSession>();
    session->mode = start.mode;
    session->path = start.path;
    session->fps = size.fps;
    session->candidates = capture_candidates(start.source);

    obs_source_t* picture = nullptr;
    for (std::size_t k = 0; k < session->candidates.size() && !picture; ++k) {
        picture = create_capture_source(session->candidates[k], session->fps);
        if (picture) session->current = k;
    }
    if (!picture) {
        emit_error(txt::kNoPictureSource);
        return nullptr;
    }
    obs.obs_set_output_source(0, picture);
    session->sources.push_back(picture);

    if (obs_source_t* sound = create_sound_source(start.audio)) {
        obs.obs_set_output_source(1, sound);
        session->sources.push_back(sound);
    }

    const auto available = list_encoder_types();
    std::vector<std::string> tries;
    if (start.encoder && *start.encoder != "auto") tries = {*start.encoder};
    else tries = preferred_encoders(available);
    obs_encoder_t* video = nullptr;
    for (const auto& id : tries) {
        // An id libobs does not offer would give a placeholder encoder that never encodes.
        if (!offered(available, id)) continue;
        SettingsList settings = {{"rate_control", "CBR"}, {"bitrate", start.bitrate}, {"keyint_sec", 1}};
        if (id == "obs_x264") settings.emplace_back("preset", "veryfast");
        obs_data_t* data = settings_to_obs_data(settings);
        video = obs.obs_video_encoder_create(to_c_string(id).c_str(), "HALVO H.264", data, nullptr);
        obs.obs_data_release(data);
        if (video) {
            session->encoder_id = id;
            break;
        }
    }
    if (!video) {
        release_sources_and_encoders(session->sources, session->encoder_list);
        emit_error(txt::kNoH264Encoder);
        return nullptr;
    }
    obs.obs_encoder_set_video(video, obs.obs_get_video());
    session->encoder_list.push_back(video);

    obs_encoder_t* aac = nullptr;
    if (offered(available, kAacId)) {
        obs_data_t* data = settings_to_obs_data({{"bitrate", 160}});
        aac = obs.obs_audio_encoder_create(kAacId, "HALVO AAC", data, 0, nullptr);
        obs.obs_data_release(data);
    }
    if (aac) {
        obs.obs_encoder_set_audio(aac, obs.obs_get_audio());
        session->encoder_list.push_back(aac);
    } else {
        emit_error(txt::kAacUnavailable);
    }

    // In fragments that carry their own index, as the built-in engine writes: a kill of every
    // process, a logout or a full disk then loses only the fragment being written. A fragment
    // starts at each key frame and lasts at most 2 s.
    OutputSpec file{{{"path", start.path}, {"muxer_settings", kFragmentedMuxing}}, kFileOutputId, false};
    auto replay = [&](const std::string& folder) {
        return OutputSpec{{{"directory", folder},
                           {"format", kReplayNameFormat},
                           {"extension", "mp4"},
                           {"allow_spaces", false},
                           {"max_time_sec", start.replay_seconds},
                           {"max_size_mb", start.replay_max_mb}},
                          kReplayOutputId,
                          true};
    };
    session->replay_folder = start.mode == "replay" ? start.path : start.replay_dir.value_or("");
    std::vector<OutputSpec> specs;
    if (start.mode == "file") specs = {file};
    else if (start.mode == "replay") specs = {replay(session->replay_folder)};
    else if (start.mode == "both") specs = {file, replay(session->replay_folder)};

    if (!specs.empty() && specs.back().is_replay) session->replay_settings = specs.back().obs_settings;
    for (const auto& spec : specs) {
        StartedOutput started = create_output(spec, video, aac, session->saves);
        if (!started.output) {
            release_outputs(session->outputs);
            release_sources_and_encoders(session->sources, session->encoder_list);
            emit_error(fmt::format(fmt::runtime(txt::kOutputUnavailable), spec.type_id));
            return nullptr;
        }
        if (!obs.obs_output_start(started.output)) {
            std::string why = c_string_to_string(obs.obs_output_get_last_error(started.output));
            obs.obs_output_release(started.output);
            release_outputs(session->outputs);
            release_sources_and_encoders(session->sources, session->encoder_list);
            emit_error(fmt::format(fmt::runtime(txt::kStartRefused), why));
            return nullptr;
        }
        session->outputs.push_back(started);
    }
    for (const auto& o : session->outputs) {
        if (!o.is_replay && !session->file_output) session->file_output = o.output;
        if (o.is_replay && !session->replay_output) session->replay_output = o.output;
    }

    begin_black_stats(size.width, size.height);
    set_sampler_masked(false);
    reset_dark_run();
    set_sampler_divisor(std::max<std::uint32_t>(size.fps / 2, 1));
    obs.obs_add_raw_video_callback(nullptr, raw_frame_callback, nullptr);
    picture_repeats().clear();
    obs.obs_add_raw_video_callback(nullptr, picture_repeat_callback, nullptr);

    session->started_at = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(session->saves->mutex);
        session->saves->output = session->replay_output;
        session->saves->running = session->replay_output != nullptr;
        session->saves->started_at = session->started_at;
        session->saves->replay_seconds = start.replay_seconds;
        session->saves->folder = session->replay_folder;
        session->saves->line.set_answer_bound(std::chrono::seconds(start.replay_seconds) + common::kSaveAnswerMargin);
    }
    session->black_reported = false;
    session->masked = false;
    emit_event(common::started_event(session->mode, session->encoder_id,
                                     session->candidates[session->current].display_name, session->path));
    return session;
}

json stats_object(const RecordingSession& session) {
    const ObsApi& obs = obs_api();
    const BlackStats snapshot = black_stats_snapshot();
    obs_output_t* counted = session.file_output ? session.file_output : session.replay_output;
    common::SidecarStats s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - session.started_at).count();
    s.fps = obs.obs_get_active_fps();
    s.rendered = obs.obs_get_total_frames();
    s.lagged = obs.obs_get_lagged_frames();
    s.encoded = obs.obs_output_get_total_frames(counted);
    s.dropped = obs.obs_output_get_frames_dropped(counted);
    s.source = session.candidates[session.current].display_name;
    s.examined = snapshot.examined;
    s.dark_seconds = dark_seconds(snapshot);
    s.brightness = mean_brightness(snapshot);
    {
        std::lock_guard lock(session.saves->mutex);
        s.replay = session.saves->running;
    }
    return common::stats_event(s);
}

namespace {

const char* output_word(const StartedOutput& output) {
    return output.is_replay ? "tampon de replay" : "fichier";
}

// A line on how the stop goes, written among libobs's own information lines.
void tell_stop(const std::string& text) { relay_stderr_line(log_line(LOG_INFO, text)); }

// Waits up to kOutputStopWait for an output to report its stop. libobs itself may log nothing
// all that time, and a starved machine can make the whole stop outlast what the desktop program
// allows a silent sidecar: a line on standard error every few seconds tells it the stop is still
// under way. The wait stays bounded, so a sidecar truly stuck further on goes silent.
std::optional<std::pair<std::int64_t, std::string>> wait_output_stop(const StartedOutput& output) {
    StopChannel& channel = *output.channel;
    const auto deadline = std::chrono::steady_clock::now() + kOutputStopWait;
    auto waited = std::chrono::seconds(0);
    std::unique_lock lock(channel.mutex);
    for (;;) {
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + kStopNoticeEvery);
        if (channel.arrived.wait_until(lock, until, [&] { return !channel.results.empty(); })) {
            auto got = std::move(channel.results.front());
            channel.results.pop_front();
            return got;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        waited += kStopNoticeEvery;
        lock.unlock();
        tell_stop(fmt::format(fmt::runtime(kStopWaiting), output_word(output), waited.count()));
        lock.lock();
    }
}

// While libobs finishes a forced stop and lets go of the outputs, sources and encoders, it says
// nothing either, and a starved machine made that last over 45 s. A line every few seconds tells
// the desktop program that libobs still moves (its pictures drawn or skipped still count up). A
// libobs stuck for good counts nothing more, so nothing is said and the desktop gives up on it.
class FinishingNotice {
public:
    explicit FinishingNotice(std::chrono::steady_clock::time_point stop_asked) : stop_asked_(stop_asked) {
        side_.start([this] { run(); });
    }

private:
    static std::uint64_t pictures() {
        const ObsApi& obs = obs_api();
        return std::uint64_t{obs.obs_get_total_frames()} + obs.obs_get_lagged_frames();
    }
    void run() {
        std::uint64_t seen = pictures();
        std::unique_lock lock(side_.mutex);
        while (!side_.wait_until(lock, std::chrono::steady_clock::now() + kStopNoticeEvery)) {
            const std::uint64_t now_seen = pictures();
            if (now_seen == seen) continue;
            seen = now_seen;
            const auto since = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stop_asked_);
            tell_stop(fmt::format(fmt::runtime(kStillFinishing), since.count()));
        }
    }

    std::chrono::steady_clock::time_point stop_asked_;
    SideThread side_;
};

using StopResult = std::pair<std::int64_t, std::string>;

// Stops every output in order, each waited for and else forced, then lets go of the outputs,
// sources and encoders. The result is the first output's stop, none without outputs.
std::optional<StopResult> stop_and_release(RecordingSession& session, std::chrono::steady_clock::time_point stop_asked,
                                           MuxerWatch& muxer_watch) {
    const ObsApi& obs = obs_api();
    std::optional<StopResult> result;
    for (auto& o : session.outputs) {
        std::optional<StopResult> got = wait_output_stop(o);
        FinishingNotice notice(stop_asked);
        if (!got) {
            tell_stop(fmt::format(fmt::runtime(kStopForcing), output_word(o), kOutputStopWait.count()));
            muxer_watch.forced();
            obs.obs_output_force_stop(o.output);
            got = std::make_pair(std::int64_t{-1}, std::string(txt::kForcedStop));
        }
        obs.obs_output_release(o.output);
        if (!result) result = std::move(got);
    }
    // Stopped long ago; letting go of one waits for its muxer, which has the stop's bound.
    for (obs_output_t* old : session.retired) obs.obs_output_release(old);
    session.retired.clear();
    FinishingNotice notice(stop_asked);
    // Only now: libobs's video thread holds the callbacks' lock while it hands each picture to
    // the encoders, so while they encode, a removal waits on them. Starved, that took 8 to 30 s
    // before the stop could even be asked, with nothing said meanwhile.
    obs.obs_remove_raw_video_callback(raw_frame_callback, nullptr);
    obs.obs_remove_raw_video_callback(picture_repeat_callback, nullptr);
    release_sources_and_encoders(session.sources, session.encoder_list);
    return result;
}

}  // namespace

void stop_recording(std::unique_ptr<RecordingSession> session) {
    const ObsApi& obs = obs_api();
    json stats = stats_object(*session);
    // A muxer that hangs on a replay file would hold the replay buffer's stop as well.
    if (session->replay_output) {
        end_stalled_muxer(*session);
        give_up_overdue(*session->saves, false);
    }
    {
        // Saves still waiting behind libobs's are not asked of outputs that stop and go, and their
        // stops are no loss.
        std::lock_guard lock(session->saves->mutex);
        session->saves->output = nullptr;
        session->saves->stopping = true;
        session->saves->running = false;
    }

    const auto stop_asked = std::chrono::steady_clock::now();
    for (auto& o : session->outputs) obs.obs_output_stop(o.output);
    std::optional<StopResult> result;
    std::optional<std::string> muxer_ended;
    {
        const auto longest = kOutputStopWait * static_cast<int>(session->outputs.size()) + kMuxerGrace;
        MuxerWatch muxer_watch(stop_asked, {longest, kMuxerGrace}, tell_stop);
        result = stop_and_release(*session, stop_asked, muxer_watch);
        muxer_ended = muxer_watch.settle();
    }
    if (!result) result = std::make_pair(std::int64_t{-1}, std::string(txt::kNoOutput));
    auto& [code, text] = *result;
    if (muxer_ended) {
        // Whatever the output reported, its muxer was ended: the file holds what it had written.
        if (code == 0) code = -1;
        text = std::move(*muxer_ended);
    } else if (session->file_output && text.empty()) {
        // libobs may give no text, with a clean stop code or not: the muxer may have given up on a
        // full disk, or written into a folder removed meanwhile, and libobs still reports 0. The
        // file itself then says what went wrong. The file output is the first output whenever
        // there is one.
        if (auto failure = recorded_file_failure(check_recorded_file(session->path), session->path)) {
            if (code == 0) code = OBS_OUTPUT_ERROR;
            text = std::move(*failure);
        }
    } else if (session->file_output && code == 0) {
        code = OBS_OUTPUT_ERROR;  // the output's own error text under a clean code
    }
    if (code != 0 && text.empty()) text = fmt::format(fmt::runtime(kStopFailed), code);
    // A failed recording is told as every failure is, before its `finished`, in the same words.
    if (code != 0) emit_error(text);

    std::optional<std::string> path;
    if (session->file_output) path = session->path;
    std::optional<std::string> error;
    if (code != 0) error = text;
    emit_event(common::finished_event(session->mode, path, code, error, stats, session->encoder_id));
}

void mask_capture(RecordingSession& session, bool hidden) {
    if (hidden == session.masked) return;
    session.masked = hidden;
    set_sampler_masked(hidden);
    reset_dark_run();
    obs_api().obs_source_set_enabled(session.sources.front(), !hidden);
}

void save_replay(RecordingSession& session) {
    if (!session.replay_output) {
        emit_error(txt::kNoReplayBuffer);
        return;
    }
    // libobs crashes creating an empty-named folder when it writes the save; the recording goes on.
    auto& saves = *session.saves;
    std::lock_guard lock(saves.mutex);
    if (session.replay_folder.empty()) {
        emit_event(common::save_error_event(txt::kReplaySaveRefused, saves.line.refuse_one()));
        return;
    }
    if (saves.line.request()) ask_libobs_save(saves);
}

void watch_replay_saves(RecordingSession* session) {
    if (!session || session->replay_folder.empty()) return;
    if (session->replay_output) end_stalled_muxer(*session);
    give_up_overdue(*session->saves, true);
    restart_lost_replay(*session);
}

void check_black_fallback(RecordingSession* session) {
    if (!session || session->masked) return;
    if (black_stats_snapshot().consecutive < kDarkRunForFallback) return;
    const ObsApi& obs = obs_api();
    std::size_t i = session->current;
    const std::string previous = session->candidates[i].display_name;
    for (;;) {
        ++i;
        if (i >= session->candidates.size()) {
            if (!session->black_reported) {
                session->black_reported = true;
                emit_event(common::black_event(fmt::format(fmt::runtime(txt::kBlackEverywhere), previous)));
            }
            return;
        }
        // A candidate that cannot be made now is passed over for the rest of the recording.
        session->current = i;
        obs_source_t* source = create_capture_source(session->candidates[i], session->fps);
        if (!source) continue;
        obs.obs_set_output_source(0, source);
        obs.obs_source_release(session->sources.front());
        session->sources.front() = source;
        reset_dark_run();
        emit_event(common::source_event(session->candidates[i].display_name,
                                        fmt::format(fmt::runtime(txt::kBlackReason), previous)));
        return;
    }
}

}  // namespace halvo::sidecar

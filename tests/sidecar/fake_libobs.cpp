// A stand-in for libobs, loaded by halvo-obs through HALVO_OBS_LIBRARY in tests. It exports the
// functions the sidecar binds and lets a test choose, through FAKE_OBS_* environment variables,
// the refusals that real libobs cannot be made to produce: a failed start-up, missing source,
// encoder or output types, an output that will not start or that never reports its stop.
// Every call worth checking is appended to the file named by FAKE_OBS_CALLS. With FAKE_OBS_FRAME_LUMA
// set, the registered raw-video callback is fed uniform frames of that luma, ten times faster than
// real time, so the black-picture fall-back can be driven without a picture. A file output that
// stops cleanly leaves its file at its path as FAKE_OBS_FILE says: "whole" (the default: a small
// MP4 with its index), "torn" (its index never written) or "none" (no file: its folder went).
// With FAKE_OBS_MUXER=hangs, a file output's start also starts a muxer process the way libobs
// does (an empty signal mask, the rest inherited) that never ends by itself, as libobs's muxer
// hung at its own end; its pid goes to the calls file as "muxer <pid>". With
// FAKE_OBS_SAVE=first-hangs, the replay buffer's first file is written by a muxer process that
// stops itself and never ends by itself (its command line names the file), and, as libobs writes one replay file at
// a time, a save asked meanwhile waits for that muxer's end; each file is then told by "saved",
// "get_last_replay" naming it once written, as libobs does. With FAKE_OBS_SAVE=stops-buffer, the
// first save makes the replay buffer stop itself with code -8, as libobs does when a save's muxer
// fails under its writing, and is never written; later replay buffers save normally. Replay files
// are written into the replay buffer's "directory", as libobs writes them.
#include <obs.h>
#include <obs-nix-platform.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

std::vector<std::string> env_list(const char* name, const char* fallback) {
    std::vector<std::string> out;
    std::stringstream in(env(name, fallback));
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

bool listed(const char* name, const std::string& id) {
    for (const auto& item : env_list(name, "")) if (item == id) return true;
    return false;
}

std::mutex g_mutex;
void record(const std::string& line) {
    std::string file = env("FAKE_OBS_CALLS");
    if (file.empty()) return;
    std::lock_guard lock(g_mutex);
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

struct FakeData {
    std::string text;  // "k=v;" in call order
    std::map<std::string, std::string> strings;
};
struct Handler {
    std::multimap<std::string, std::pair<signal_callback_t, void*>> slots;
};
struct FakeObject {
    std::string kind, id, name;
    Handler signals;
    int proc = 0;
    bool started = false;
    bool encoding = false;  // an output started whose stop point libobs has not reached
    std::string path;       // a file output's file
};
// The replay buffer's "directory".
std::string g_replay_folder;

// What a fake call-data record points at.
struct FakeCall {
    long long code = 0;
    std::string path;
};

void emit(FakeObject* o, const char* signal, FakeCall* call) {
    calldata_t cd{};
    cd.stack = reinterpret_cast<uint8_t*>(call);
    for (auto [it, end] = o->signals.slots.equal_range(signal); it != end; ++it) it->second.first(it->second.second, &cd);
}

log_handler_t g_log = nullptr;
void log(int level, const char* format, ...) {
    if (!g_log) return;
    va_list args;
    va_start(args, format);
    g_log(level, format, args, nullptr);
    va_end(args);
}

int g_video_resets = 0;
std::atomic<uint32_t> g_output_width{0}, g_output_height{0};

// The raw-video callback and its feeder. Removing the callback waits for a frame in flight, as
// libobs does. libobs's video thread holds that same lock while it hands each frame to the encoders
// of the outputs that still encode, so on a starved machine a removal meanwhile waits for their
// encoding: such a removal is recorded as "… while encoding".
std::atomic<int> g_encoding{0};
// With FAKE_OBS_RELEASE_SECONDS=N an output's release takes N s, as libobs's on a starved machine
// while it finishes the output's threads, drawing pictures meanwhile (FAKE_OBS_RELEASE_DRAWS=0:
// none, as a libobs stuck for good).
std::atomic<uint32_t> g_drawn_while_releasing{0};
std::mutex g_raw_mutex;
// Every raw frame callback added and not removed, each given every frame, as libobs does.
std::vector<std::pair<void (*)(void*, video_data*), void*>> g_raw;
bool g_feeder_started = false;

void feed_frames(uint8_t luma) {
    std::vector<uint8_t> plane;
    for (;;) {
        {
            std::lock_guard lock(g_raw_mutex);
            const uint32_t w = g_output_width, h = g_output_height;
            plane.assign(std::size_t(w) * h, luma);
            for (const auto& [callback, param] : g_raw) {
                video_data frame{};
                frame.data[0] = plane.data();
                frame.linesize[0] = w;
                callback(param, &frame);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(3333));
    }
}
std::vector<std::string> g_strings;
const char* keep(const std::string& s) {
    std::lock_guard lock(g_mutex);
    g_strings.push_back(s);
    return g_strings.back().c_str();
}

bool enum_list(const char* var, const char* fallback, size_t idx, const char** id) {
    auto items = env_list(var, fallback);
    if (idx >= items.size()) return false;
    *id = keep(items[idx]);
    return true;
}

// A file as the muxer leaves it: type box, media data, and (when whole) the index after them.
void write_file(const std::string& path, const std::string& state) {
    if (state == "none") {
        std::remove(path.c_str());
        return;
    }
    static const unsigned char ftyp[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0};
    static const unsigned char mdat[] = {0, 0, 0, 12, 'm', 'd', 'a', 't', 1, 2, 3, 4};
    static const unsigned char moov[] = {0, 0, 0, 8, 'm', 'o', 'o', 'v'};
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(ftyp, 1, sizeof ftyp, f);
        std::fwrite(mdat, 1, sizeof mdat, f);
        if (state != "torn") std::fwrite(moov, 1, sizeof moov, f);
        std::fclose(f);
    }
}

FakeObject* make(const std::string& kind, const char* id, const char* name, obs_data_t* settings) {
    auto* o = new FakeObject{kind, id ? id : "", name ? name : "", {}, 0, false};
    record(kind + " " + o->id + " " + o->name + " " + (settings ? reinterpret_cast<FakeData*>(settings)->text : ""));
    record("+" + o->name);  // the ledger of live objects
    return o;
}

}  // namespace

extern "C" {

bool obs_startup(const char* locale, const char* module_config_path, profiler_name_store_t*) {
    record(std::string("obs_startup ") + locale);
    log(300, "fake libobs starting, %d%% ready", 100);
    // A chatty library: log lines, and text written straight to the standard streams.
    for (int k = std::atoi(env("FAKE_OBS_LOG_LINES", "0").c_str()); k > 0; --k) log(300, "%0999d", k);
    if (env("FAKE_OBS_STDOUT_NOISE") == "1") {
        std::printf("noise on standard output\n");
        std::fflush(stdout);
    }
    return env("FAKE_OBS_STARTUP") != "fail";
}
void obs_shutdown(void) { record("obs_shutdown"); }
const char* obs_get_version_string(void) { return "29.0.0-fake"; }
int obs_reset_video(struct obs_video_info* ovi) {
    record("obs_reset_video " + std::to_string(ovi->fps_num) + "/" + std::to_string(ovi->fps_den) + " " +
           std::to_string(ovi->base_width) + "x" + std::to_string(ovi->base_height) + " " +
           std::to_string(ovi->output_width) + "x" + std::to_string(ovi->output_height) + " " + ovi->graphics_module);
    g_output_width = ovi->output_width;
    g_output_height = ovi->output_height;
    const char* var = g_video_resets++ == 0 ? "FAKE_OBS_VIDEO" : "FAKE_OBS_VIDEO_AT_START";
    return std::atoi(env(var, "0").c_str());
}
bool obs_reset_audio(const struct obs_audio_info*) { return env("FAKE_OBS_AUDIO") != "fail"; }
// A module file opens when its name is in FAKE_OBS_MODULES_OPEN and initialises when it is in
// FAKE_OBS_MODULES_INIT.
int obs_open_module(obs_module_t** module, const char* path, const char* data_path) {
    record(std::string("obs_open_module ") + path + " " + data_path);
    std::string name = path;
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.rfind(".so"));
    if (!listed("FAKE_OBS_MODULES_OPEN", name)) return MODULE_ERROR;
    *module = reinterpret_cast<obs_module_t*>(const_cast<char*>(keep(name)));
    return MODULE_SUCCESS;
}
bool obs_init_module(obs_module_t* module) { return listed("FAKE_OBS_MODULES_INIT", reinterpret_cast<const char*>(module)); }
void obs_post_load_modules(void) {}
bool obs_enum_encoder_types(size_t idx, const char** id) {
    return enum_list("FAKE_OBS_ENCODERS", "ffmpeg_aac,obs_x264,jim_nvenc", idx, id);
}
// Source types registered by the program, offered after the listed ones; a type named in
// FAKE_OBS_REGISTER_REFUSED is refused, as libobs refuses a malformed registration.
std::vector<std::string> g_registered;
void obs_register_source_s(const struct obs_source_info* info, size_t size) {
    record(std::string("obs_register_source_s ") + info->id + (size == sizeof(obs_source_info) ? "" : " wrong size"));
    if (listed("FAKE_OBS_REGISTER_REFUSED", info->id)) return;
    std::lock_guard lock(g_mutex);
    g_registered.push_back(info->id);
}
bool obs_enum_source_types(size_t idx, const char** id) {
    auto items = env_list("FAKE_OBS_SOURCES", "xshm_input,xcomposite_input,pulse_output_capture");
    {
        std::lock_guard lock(g_mutex);
        items.insert(items.end(), g_registered.begin(), g_registered.end());
    }
    if (idx >= items.size()) return false;
    *id = keep(items[idx]);
    return true;
}
// Sources of the program are never made here (their create callbacks are not called), so nothing
// reaches these.
void obs_source_output_video(obs_source_t*, const struct obs_source_frame*) {}
void obs_source_output_audio(obs_source_t*, const struct obs_source_audio*) {}
void obs_source_set_async_unbuffered(obs_source_t*, bool) {}
const char* obs_data_get_string(obs_data_t* data, const char* name) {
    return keep(reinterpret_cast<FakeData*>(data)->strings[name]);
}
long long obs_data_get_int(obs_data_t*, const char*) { return 0; }
uint64_t os_gettime_ns(void) { return 0; }
bool obs_enum_output_types(size_t idx, const char** id) {
    return enum_list("FAKE_OBS_OUTPUTS", "ffmpeg_muxer,replay_buffer", idx, id);
}
obs_data_t* obs_data_create() { return reinterpret_cast<obs_data_t*>(new FakeData); }
void obs_data_release(obs_data_t* data) { delete reinterpret_cast<FakeData*>(data); }
void obs_data_set_string(obs_data_t* data, const char* name, const char* val) {
    reinterpret_cast<FakeData*>(data)->text += std::string(name) + "=\"" + val + "\";";
    reinterpret_cast<FakeData*>(data)->strings[name] = val;
}
void obs_data_set_int(obs_data_t* data, const char* name, long long val) {
    reinterpret_cast<FakeData*>(data)->text += std::string(name) + "=" + std::to_string(val) + ";";
}
void obs_data_set_bool(obs_data_t* data, const char* name, bool val) {
    reinterpret_cast<FakeData*>(data)->text += std::string(name) + "=" + (val ? "true" : "false") + ";";
}
// A source whose name is in FAKE_OBS_SOURCE_FAIL cannot be created.
obs_source_t* obs_source_create(const char* id, const char* name, obs_data_t* settings, obs_data_t*) {
    if (name && listed("FAKE_OBS_SOURCE_FAIL", name)) return nullptr;
    return reinterpret_cast<obs_source_t*>(make("obs_source_create", id, name, settings));
}
void obs_source_release(obs_source_t* source) {
    if (source) record("-" + reinterpret_cast<FakeObject*>(source)->name);
}
void obs_source_set_enabled(obs_source_t* source, bool enabled) {
    record("obs_source_set_enabled " + reinterpret_cast<FakeObject*>(source)->name + (enabled ? " true" : " false"));
}
void obs_source_update(obs_source_t* source, obs_data_t* settings) {
    record("obs_source_update " + reinterpret_cast<FakeObject*>(source)->name + " " +
           reinterpret_cast<FakeData*>(settings)->text);
}
void obs_set_output_source(uint32_t channel, obs_source_t* source) {
    record("obs_set_output_source " + std::to_string(channel) + " " +
           (source ? reinterpret_cast<FakeObject*>(source)->name : "none"));
}
obs_encoder_t* obs_video_encoder_create(const char* id, const char* name, obs_data_t* settings, obs_data_t*) {
    if (listed("FAKE_OBS_ENCODER_FAIL", id)) return nullptr;
    return reinterpret_cast<obs_encoder_t*>(make("obs_video_encoder_create", id, name, settings));
}
obs_encoder_t* obs_audio_encoder_create(const char* id, const char* name, obs_data_t* settings, size_t, obs_data_t*) {
    if (listed("FAKE_OBS_ENCODER_FAIL", id)) return nullptr;
    return reinterpret_cast<obs_encoder_t*>(make("obs_audio_encoder_create", id, name, settings));
}
void obs_encoder_set_video(obs_encoder_t*, video_t*) {}
void obs_encoder_set_audio(obs_encoder_t*, audio_t*) {}
void obs_encoder_release(obs_encoder_t* e) { record("-" + reinterpret_cast<FakeObject*>(e)->name); }
video_t* obs_get_video(void) { return nullptr; }
audio_t* obs_get_audio(void) { return nullptr; }
obs_output_t* obs_output_create(const char* id, const char* name, obs_data_t* settings, obs_data_t*) {
    if (listed("FAKE_OBS_OUTPUT_CREATE_FAIL", id)) return nullptr;
    FakeObject* o = make("obs_output_create", id, name, settings);
    if (settings && std::strcmp(id, "ffmpeg_muxer") == 0) o->path = reinterpret_cast<FakeData*>(settings)->strings["path"];
    if (settings && std::strcmp(id, "replay_buffer") == 0)
        g_replay_folder = reinterpret_cast<FakeData*>(settings)->strings["directory"];
    return reinterpret_cast<obs_output_t*>(o);
}
void obs_output_set_video_encoder(obs_output_t*, obs_encoder_t*) {}
void obs_output_set_audio_encoder(obs_output_t*, obs_encoder_t*, size_t) {}
static void end_encoding(FakeObject* o) {
    if (!o->encoding) return;
    o->encoding = false;
    --g_encoding;
}
static void start_hung_muxer() {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char sleep[] = "sleep", forever[] = "3600";
    char* argv[] = {sleep, forever, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sleep", nullptr, &attributes, argv, environ) == 0) record("muxer " + std::to_string(pid));
    posix_spawnattr_destroy(&attributes);
}

// The replay files of FAKE_OBS_SAVE=first-hangs.
struct ReplayFiles {
    std::mutex mutex;
    int begun = 0;
    std::string last;     // what get_last_replay names: the last file written
    bool muxing = false;  // the first file's muxer still runs
    bool waiting = false; // a save asked meanwhile
};
ReplayFiles g_replay_files;

// Begins the next replay file, the files' lock held; returns its path.
std::string begin_replay_file() {
    return g_replay_folder + "/HALVO_replay_" + std::to_string(++g_replay_files.begun) + ".mp4";
}

void write_replay(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs("fake replay\n", f);
        std::fclose(f);
    }
}

// The file is written: named, then told.
void replay_file_written(FakeObject* o, const std::string& path) {
    write_replay(path);
    {
        std::lock_guard lock(g_replay_files.mutex);
        g_replay_files.last = path;
    }
    emit(o, "saved", nullptr);
}

void save_with_first_muxer_hung(FakeObject* o) {
    std::lock_guard lock(g_replay_files.mutex);
    if (g_replay_files.muxing) {
        g_replay_files.waiting = true;
        return;
    }
    const std::string path = begin_replay_file();
    if (g_replay_files.begun > 1) {
        std::thread(replay_file_written, o, path).detach();
        return;
    }
    // Hung as a frozen muxer is: stopped, doing nothing at all.
    char sh[] = "sh", dash_c[] = "-c", loop[] = "kill -STOP $$", name[] = "obs-ffmpeg-mux";
    std::string file = path;
    char* argv[] = {sh, dash_c, loop, name, file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) != 0) return;
    record("replay muxer " + std::to_string(pid));
    g_replay_files.muxing = true;
    std::thread([o, pid, path] {
        int status = 0;
        ::waitpid(pid, &status, 0);
        {
            std::lock_guard lock(g_replay_files.mutex);
            g_replay_files.muxing = false;
        }
        replay_file_written(o, path);
        std::string next;
        {
            std::lock_guard lock(g_replay_files.mutex);
            if (std::exchange(g_replay_files.waiting, false)) next = begin_replay_file();
        }
        if (!next.empty()) replay_file_written(o, next);
    }).detach();
}

bool obs_output_start(obs_output_t* output) {
    auto* o = reinterpret_cast<FakeObject*>(output);
    o->started = !listed("FAKE_OBS_OUTPUT_START_FAIL", o->id);
    if (o->started && !o->encoding) {
        o->encoding = true;
        ++g_encoding;
    }
    if (o->started && !o->path.empty() && env("FAKE_OBS_MUXER") == "hangs") start_hung_muxer();
    return o->started;
}
void obs_output_stop(obs_output_t* output) {
    auto* o = reinterpret_cast<FakeObject*>(output);
    record("obs_output_stop " + o->name);
    if (!o->started || listed("FAKE_OBS_OUTPUT_SILENT", o->id)) return;
    o->started = false;
    end_encoding(o);
    long long code = std::atoll(env(("FAKE_OBS_STOP_CODE_" + o->id).c_str(), "0").c_str());
    if ((code == 0 || !env("FAKE_OBS_FILE").empty()) && !o->path.empty()) write_file(o->path, env("FAKE_OBS_FILE", "whole"));
    // libobs reports the stop later, from one of its own threads.
    std::thread([o, code] {
        FakeCall call{code, {}};
        emit(o, "stop", &call);
    }).detach();
}
void obs_output_force_stop(obs_output_t* output) {
    auto* o = reinterpret_cast<FakeObject*>(output);
    record("obs_output_force_stop " + o->name);
    end_encoding(o);
}
void obs_output_release(obs_output_t* output) {
    if (output) record("-" + reinterpret_cast<FakeObject*>(output)->name);
    const auto slow = std::chrono::seconds(std::atoi(env("FAKE_OBS_RELEASE_SECONDS", "0").c_str()));
    const bool draws = env("FAKE_OBS_RELEASE_DRAWS", "1") != "0";
    for (auto until = std::chrono::steady_clock::now() + slow; std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (draws) ++g_drawn_while_releasing;
    }
}
const char* obs_output_get_last_error(obs_output_t* output) {
    std::string e = env(("FAKE_OBS_LAST_ERROR_" + reinterpret_cast<FakeObject*>(output)->id).c_str());
    return e.empty() ? nullptr : keep(e);
}
signal_handler_t* obs_output_get_signal_handler(const obs_output_t* output) {
    return reinterpret_cast<signal_handler_t*>(const_cast<FakeObject*>(reinterpret_cast<const FakeObject*>(output)));
}
proc_handler_t* obs_output_get_proc_handler(const obs_output_t* output) {
    return reinterpret_cast<proc_handler_t*>(const_cast<FakeObject*>(reinterpret_cast<const FakeObject*>(output)));
}
int obs_output_get_total_frames(const obs_output_t* output) { return output ? 42 : 0; }
int obs_output_get_frames_dropped(const obs_output_t* output) { return output ? 1 : 0; }
uint32_t obs_get_lagged_frames(void) { return 3; }
uint32_t obs_get_total_frames(void) { return 50 + g_drawn_while_releasing.load(); }
double obs_get_active_fps(void) { return 30.0; }
void signal_handler_connect(signal_handler_t* handler, const char* signal, signal_callback_t callback, void* data) {
    reinterpret_cast<FakeObject*>(handler)->signals.slots.emplace(signal, std::make_pair(callback, data));
}
bool proc_handler_call(proc_handler_t* handler, const char* name, calldata_t* params) {
    auto* o = reinterpret_cast<FakeObject*>(handler);
    std::string call = name;
    record("proc_handler_call " + o->name + " " + call);
    if (call == "save") {
        if (env("FAKE_OBS_SAVE") == "refuse") return false;
        if (env("FAKE_OBS_SAVE") == "first-hangs") {
            save_with_first_muxer_hung(o);
            return true;
        }
        static std::atomic<bool> stopped_one{false};
        if (env("FAKE_OBS_SAVE") == "stops-buffer" && !stopped_one.exchange(true)) {
            std::thread([o] {
                o->started = false;
                end_encoding(o);
                FakeCall call{-8, {}};
                emit(o, "stop", &call);
            }).detach();
            return true;
        }
        std::thread([o] {
            write_replay(g_replay_folder + "/HALVO_replay_2025-01-01_10-00-00.mp4");
            emit(o, "saved", nullptr);
        }).detach();
        return true;
    }
    if (call == "get_last_replay") {
        auto* result = static_cast<FakeCall*>(std::malloc(sizeof(FakeCall)));
        std::string path = g_replay_folder + "/HALVO_replay_2025-01-01_10-00-00.mp4";
        if (env("FAKE_OBS_SAVE") == "first-hangs") {
            std::lock_guard lock(g_replay_files.mutex);
            path = g_replay_files.last;
        }
        new (result) FakeCall{0, path};
        params->stack = reinterpret_cast<uint8_t*>(result);
        params->fixed = false;
        return true;
    }
    return false;
}
bool calldata_get_string(const calldata_t* data, const char* name, const char** str) {
    auto* call = reinterpret_cast<FakeCall*>(data->stack);
    if (!call || std::strcmp(name, "path") != 0) return false;
    *str = call->path.c_str();
    return true;
}
bool calldata_get_data(const calldata_t* data, const char* name, void* out, size_t size) {
    auto* call = reinterpret_cast<FakeCall*>(data->stack);
    if (!call || std::strcmp(name, "code") != 0 || size != sizeof call->code) return false;
    std::memcpy(out, &call->code, size);
    return true;
}
void base_set_log_handler(log_handler_t handler, void*) { g_log = handler; }
void obs_add_raw_video_callback(const struct video_scale_info*, void (*callback)(void*, struct video_data*),
                                void* param) {
    record("obs_add_raw_video_callback");
    std::lock_guard lock(g_raw_mutex);
    g_raw.emplace_back(callback, param);
    std::string luma = env("FAKE_OBS_FRAME_LUMA");
    if (!luma.empty() && !g_feeder_started) {
        g_feeder_started = true;
        std::thread(feed_frames, static_cast<uint8_t>(std::atoi(luma.c_str()))).detach();
    }
}
void obs_remove_raw_video_callback(void (*callback)(void*, struct video_data*), void* param) {
    record(g_encoding > 0 ? "obs_remove_raw_video_callback while encoding" : "obs_remove_raw_video_callback");
    std::lock_guard lock(g_raw_mutex);
    std::erase(g_raw, std::make_pair(callback, param));
}
#ifndef FAKE_WITHOUT_BFREE
void bfree(void* ptr) {
    if (!ptr) return;
    static_cast<FakeCall*>(ptr)->~FakeCall();
    std::free(ptr);
    record("bfree");
}
#endif
void obs_set_nix_platform(enum obs_nix_platform_type) {}
void obs_set_nix_platform_display(void*) {}

}  // extern "C"

#pragma once
// The libobs functions the sidecar uses, bound by name at run time from the system's libobs.
// The program is never linked against libobs: a missing or incomplete library is an orderly
// start-up failure with its own exit code instead of a loader error.
#include <obs.h>
#include <obs-nix-platform.h>
#include <util/platform.h>

#include <string>

#include "common/utf8.hpp"

namespace halvo::sidecar {

// Every entry, in binding order. The first missing name stops the binding.
#define HALVO_OBS_FUNCTIONS(X)                                                                     \
    X(obs_startup) X(obs_shutdown) X(obs_get_version_string) X(obs_reset_video) X(obs_reset_audio) \
    X(obs_open_module) X(obs_init_module) X(obs_post_load_modules) X(obs_enum_encoder_types)       \
    X(obs_data_create) X(obs_data_release) X(obs_data_set_string) X(obs_data_set_int)              \
    X(obs_data_set_bool) X(obs_source_create) X(obs_source_release) X(obs_source_set_enabled)      \
    X(obs_set_output_source) X(obs_video_encoder_create) X(obs_audio_encoder_create)               \
    X(obs_encoder_set_video) X(obs_encoder_set_audio) X(obs_encoder_release) X(obs_get_video)      \
    X(obs_get_audio) X(obs_output_create) X(obs_output_set_video_encoder)                          \
    X(obs_output_set_audio_encoder) X(obs_output_start) X(obs_output_stop) X(obs_output_force_stop) \
    X(obs_output_release) X(obs_output_get_last_error) X(obs_output_get_signal_handler)            \
    X(obs_output_get_proc_handler) X(obs_output_get_total_frames) X(obs_output_get_frames_dropped) \
    X(obs_get_lagged_frames) X(obs_get_total_frames) X(obs_get_active_fps) X(signal_handler_connect) \
    X(proc_handler_call) X(calldata_get_string) X(calldata_get_data) X(base_set_log_handler)       \
    X(obs_add_raw_video_callback) X(obs_remove_raw_video_callback) X(bfree)                       \
    X(obs_set_nix_platform) X(obs_set_nix_platform_display) X(obs_enum_source_types)               \
    X(obs_enum_output_types) X(obs_register_source_s) X(obs_source_output_video)                  \
    X(obs_source_output_audio) X(obs_source_set_async_unbuffered) X(obs_data_get_string)          \
    X(obs_data_get_int) X(os_gettime_ns)

struct ObsApi {
#define HALVO_OBS_MEMBER(name) decltype(&::name) name = nullptr;
    HALVO_OBS_FUNCTIONS(HALVO_OBS_MEMBER)
#undef HALVO_OBS_MEMBER
    void* library = nullptr;
};

// The library loaded when nothing else is asked for.
inline constexpr const char* kLibobsName = "libobs.so.0";

// Library path to load: kLibobsName, unless HALVO_OBS_LIBRARY names another file. That variable
// exists for the tests, which load a small stand-in library to reach the failures real libobs
// cannot produce on demand.
std::string libobs_path();

// Opens the library and binds the table into the process-wide slot. Empty on success, else the
// error text. A second successful load keeps the first table.
std::string load_libobs(const std::string& path);

// The bound table. Throws std::logic_error("libobs non chargée") before a successful load.
const ObsApi& obs_api();

// Folder of the loaded library ("." when unknown): the modules are looked for beside it.
std::string libobs_folder();

// The log handler given to base_set_log_handler.
void obs_log_handler(int level, const char* format, va_list args, void* param);

// The standard-error line for one log message, or empty when the level is not written
// (debug). Exposed for tests.
std::string log_line(int level, const std::string& text);

// Text from libobs: "" for null, invalid UTF-8 replaced by U+FFFD.
std::string c_string_to_string(const char* text);
using common::utf8_lossy;

}  // namespace halvo::sidecar

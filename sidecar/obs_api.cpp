/*
 * Loads libobs with dlopen, fills a table of its functions by name and publishes that table in one
 * process-wide atomic slot. load_libobs has to succeed before obs_api() or libobs_folder() is
 * called, as both throw without a table. The rest turns libobs's log messages into lines for
 * standard error, with their text made valid UTF-8 first.
 */
#include "sidecar/obs_api.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "sidecar/stream_guard.hpp"

namespace halvo::sidecar {

namespace {
std::atomic<ObsApi*> g_api{nullptr};
}

std::string libobs_path() {
    const char* other = std::getenv("HALVO_OBS_LIBRARY");
    return other && *other ? other : kLibobsName;
}

std::string load_libobs(const std::string& path) {
    dlerror();
    // RTLD_NOW resolves every function reference at load, so an unmet one fails here rather than
    // at a later call; RTLD_LOCAL keeps the library's names out of the lookups of libraries loaded
    // later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return why ? "LoadLibraryExW failed" : "LoadLibraryExW failed, but system did not report the error";
    }
    auto api = std::make_unique<ObsApi>();
    api->library = library;
// Each expansion looks up one name and returns from load_libobs if it is missing, closing the
// library while api frees the half-filled table. Nothing is published until all names are bound.
#define HALVO_OBS_BIND(name)                                                                          \
    {                                                                                                  \
        dlerror();                                                                                     \
        void* symbol = dlsym(library, #name);                                                          \
        if (!symbol) {                                                                                 \
            const char* why = dlerror();                                                               \
            dlclose(library);                                                                          \
            return fmt::format("{} : {}", #name,                                                       \
                               why ? "GetProcAddress failed"                                           \
                                   : "GetProcAddress failed, but system did not report the error");   \
        }                                                                                              \
        api->name = reinterpret_cast<decltype(api->name)>(symbol);                                     \
    }
    HALVO_OBS_FUNCTIONS(HALVO_OBS_BIND)
#undef HALVO_OBS_BIND
    ObsApi* expected = nullptr;
    ObsApi* table = api.release();
    // Only the first table enters the slot. A later load drops its own table and its own dlopen
    // reference and still counts as success, so references from obs_api() stay valid.
    if (!g_api.compare_exchange_strong(expected, table)) {
        dlclose(table->library);
        delete table;
    }
    return {};
}

const ObsApi& obs_api() {
    ObsApi* api = g_api.load(std::memory_order_acquire);
    if (!api) throw std::logic_error("libobs non chargée");
    return *api;
}

std::string libobs_folder() {
    const ObsApi& api = obs_api();
    Dl_info info{};
    // The address of a bound function tells which file it was loaded from, even when dlopen found
    // it by a bare name.
    if (dladdr(reinterpret_cast<void*>(api.obs_startup), &info) && info.dli_fname) {
        std::error_code ec;
        auto file = std::filesystem::weakly_canonical(info.dli_fname, ec);
        if (!ec && file.has_parent_path()) return file.parent_path().string();
    }
    return ".";
}

std::string c_string_to_string(const char* text) { return text ? utf8_lossy(text) : std::string(); }

// A level takes the word of the next bound up: 100 is ERREUR, 150 is ATTENTION, 300 is info and
// 301 gives no line.
std::string log_line(int level, const std::string& text) {
    const char* word = level <= 100 ? "ERREUR" : level <= 200 ? "ATTENTION" : level <= 300 ? "info" : nullptr;
    if (!word) return {};
    return fmt::format("[obs {}] {}\n", word, text);
}

void obs_log_handler(int level, const char* format, va_list args, void*) {
    // libobs calls this from any of its threads: nothing may escape, and the line goes to a
    // queue that drops rather than blocks when nobody reads standard error.
    try {
        if (level > 300) return;
        char buffer[4096] = {};
        va_list copy;
        va_copy(copy, args);
        // A longer message is cut to 4095 bytes and n is then its full length, so only a negative
        // n is a failure.
        int n = std::vsnprintf(buffer, sizeof buffer, format ? format : "", copy);
        va_end(copy);
        if (n < 0) return;
        relay_stderr_line(log_line(level, utf8_lossy(buffer)));
    } catch (...) {
    }
}

}  // namespace halvo::sidecar

// Stand-in for halvo-obs. It answers the desktop program's commands as the real sidecar does,
// without libobs, and misbehaves on request. Environment:
//   HALVO_FAKE_OBS_SCENARIO  comma-separated: no-library, silent, noise-before-ready, stderr,
//                            start-warnings, start-error, started-bare, mask-error, late-save,
//                            second-save-fails, held-save (the first save is answered only
//                            when the next command comes), late-first-save (the first save is
//                            answered, its file written, only when the second save comes, and
//                            no statistics meanwhile: a starved libobs that writes it late),
//                            unanswered-save (saves are never answered), unsent-save (each save's
//                            file is written but its answer never sent: the program that asked is
//                            gone before it could read it), first-save-unanswered
//                            (the first save is never answered; as the sidecar does, it is given
//                            up the replay's length and 15 s after it came, and the saves that
//                            came meanwhile are answered then, later ones at once), unnumbered (`saved`
//                            without the save it answers, as an older sidecar writes it), stalled (the statistics show no frame encoded), bad-bytes,
//                            slow-finish, lively-stop (libobs logs a line every 0.5 s for 10 s
//                            before `finished`, as a starved stop does), mute-stop (`stop` is
//                            never answered), hung-stop (`stop` is never answered while libobs
//                            logs a line every 0.5 s, as a libobs held by a hung muxer still draws),
//                            stays, dies, dies-after-finished, replay-lost (libobs stops the replay
//                            buffer at the first save: the save is answered as lost with it, the
//                            buffer started again from HALVO_FAKE_OBS_REPLAY_FROM, default 0)
//   HALVO_FAKE_OBS_FINISHED_CODE  0 (default), -1, null, missing; a number other than 0 is told by
//                            an `error` first, as the sidecar tells a failed stop
//   HALVO_FAKE_OBS_SAVED     copy (default), empty, other-folder, dotdot, link-out, mkv,
//                            existing:<name> (announces that file of the replay folder, writes nothing),
//                            or zero-bytes (libobs wrote an empty file: the save is answered by an
//                            `error` naming it, the file removed)
//   HALVO_FAKE_OBS_CLIP      an MP4 copied as each replay save (and as the whole file at stop)
//   HALVO_FAKE_OBS_WHOLE     an MP4 copied as the whole file at stop instead (a whole game is
//                            longer than the replay buffer)
//   HALVO_FAKE_OBS_ENDS      the recording's second each saved file ends at, told in `saved`
//                            (else not told), with HALVO_FAKE_OBS_REPEATS, its stretches of one
//                            picture repeated ([[from, to], ...])
//   HALVO_FAKE_OBS_LOG       every command line received is appended there
//   HALVO_FAKE_OBS_SCALE     factor on every delay (default 1)
//   HALVO_FAKE_OBS_CHATTY    "<count> stats" or "<count> error": that many events at once after
//                            `started`, then a `source` event, which the client logs when read
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "common/sidecar_protocol.hpp"

namespace fs = std::filesystem;
using namespace halvo::common;

namespace {

std::string env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

bool scenario(const std::string& name) {
    const auto list = "," + env("HALVO_FAKE_OBS_SCENARIO") + ",";
    return list.find("," + name + ",") != std::string::npos;
}

void sleep_scaled(double seconds) {
    const double scale = std::atof(env("HALVO_FAKE_OBS_SCALE", "1").c_str());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * scale));
}

std::mutex g_emit_mutex;

void emit(const json& event) {
    std::lock_guard lock(g_emit_mutex);
    std::cout << write_event(event) << '\n' << std::flush;
}

void copy_clip(const fs::path& target, const char* variable = "HALVO_FAKE_OBS_CLIP") {
    const auto clip = env(variable);
    std::error_code ec;
    if (clip.empty()) {
        std::ofstream(target) << "not a video";
        return;
    }
    fs::create_directories(target.parent_path(), ec);
    fs::copy_file(clip, target, fs::copy_options::overwrite_existing, ec);
}

void copy_whole(const fs::path& target) {
    copy_clip(target, env("HALVO_FAKE_OBS_WHOLE").empty() ? "HALVO_FAKE_OBS_CLIP" : "HALVO_FAKE_OBS_WHOLE");
}

// The frames counted at each `stats`: the recording advances by 30 frames between two looks.
std::int32_t g_encoded = 375;
bool g_replay_running = false;

json stats() {
    SidecarStats s;
    s.seconds = 12.5;
    s.fps = 30.0;
    s.rendered = 375;
    s.lagged = 0;
    s.encoded = g_encoded;
    s.dropped = 2;
    s.source = "écran DXGI";
    s.examined = 12;
    s.dark_seconds = 0.0;
    s.brightness = 96.25;
    s.replay = g_replay_running;
    return stats_event(s);
}

json finished(const StartCommand& start) {
    const std::optional<std::string> path =
        start.mode == "replay" ? std::nullopt : std::optional<std::string>(start.path);
    json event = finished_event(start.mode, path, 0, std::nullopt, stats(), "obs_x264");
    const auto code = env("HALVO_FAKE_OBS_FINISHED_CODE", "0");
    if (code == "missing") event.erase("code");
    else if (code == "null") event["code"] = nullptr;
    else if (code != "0") {
        event["code"] = std::atoll(code.c_str());
        event["error"] = "arrêt forcé après 20 s";
    }
    return event;
}

// The end of a recording: a failed stop is told by an `error` in the same words before `finished`.
void finish(const StartCommand& start) {
    const auto event = finished(start);
    if (const auto error = event.find("error"); error != event.end() && error->is_string())
        emit(error_event(error->get<std::string>()));
    emit(event);
}

// The replay file of one save, placed as the scenario asks; returns the path to announce.
std::string save_replay(const StartCommand& start, int number) {
    const fs::path folder = start.mode == "replay" ? fs::path(start.path) : fs::path(start.replay_dir.value_or(""));
    const auto name = "HALVO_replay_2026-03-01_21-05-" + std::to_string(10 + number);
    const auto how = env("HALVO_FAKE_OBS_SAVED", "copy");
    fs::path file = folder / (name + ".mp4");
    if (how == "empty") return "";
    if (how == "zero-bytes") return file.string();
    if (how.starts_with("existing:")) return (folder / how.substr(9)).string();
    if (how == "other-folder") file = folder.parent_path() / "ailleurs" / (name + ".mp4");
    if (how == "dotdot") {
        copy_clip(folder.parent_path() / (name + ".mp4"));
        return (folder / ".." / (name + ".mp4")).string();
    }
    if (how == "mkv") file = folder / (name + ".mkv");
    if (how == "link-out") {
        const auto outside = folder.parent_path() / "ailleurs" / (name + ".mp4");
        copy_clip(outside);
        std::error_code ec;
        fs::create_symlink(outside, file, ec);
        return file.string();
    }
    copy_clip(file);
    return file.string();
}

// Each answer names the save it answers, numbered as received, as the sidecar does.
json saved(const std::string& path, int number) {
    if (env("HALVO_FAKE_OBS_SAVED") == "zero-bytes" && !path.empty())
        return save_error_event(fmt::format(fmt::runtime(sidecar_text::kReplaySaveEmpty), number, path),
                                static_cast<std::uint64_t>(number));
    if (scenario("unnumbered")) return saved_event(path);
    SavedFile file;
    file.save = static_cast<std::uint64_t>(number);
    // Where the file ends is told on the stand-in's own clock only when asked: tests set the
    // desktop program's recording clock at will, and the file then ends where it was asked.
    const auto ends = env("HALVO_FAKE_OBS_ENDS");
    file.end = std::atof(ends.c_str());
    json event = saved_event(path, file);
    if (ends.empty()) {
        event.erase("end");
        event.erase("repeats");
    } else if (auto repeats = parse_json(env("HALVO_FAKE_OBS_REPEATS", "[]"))) {
        event["repeats"] = std::move(*repeats);
    }
    return event;
}

}  // namespace

int main() {
    std::ofstream log;
    if (const auto path = env("HALVO_FAKE_OBS_LOG"); !path.empty()) log.open(path, std::ios::app);

    if (scenario("no-library")) {
        emit(error_event("obs.dll introuvable ou incomplète : LoadLibraryExW failed"));
        return kSidecarExitNoLibrary;
    }
    if (!scenario("silent")) {
        if (scenario("noise-before-ready")) {
            std::cout << "chargement de libobs…\n{\"event\":\"stats\",\"seconds\":0.0}\n[1,2\n" << std::flush;
        }
        if (scenario("stderr")) {
            std::cerr << "[obs info] libobs version 29.0.2\n"
                         "[obs ERREUR] capture : fenêtre introuvable  \n"
                         "[obs ATTENTION] graphics-hook: hook non installé\n"
                         "module obs-nvenc non chargé (code 2)\n"
                         "[obs ATTENTION] cod\xE9 \xFF mal form\xE9\n"
                         "[obs ERREUR] fin des messages\n"
                      << std::flush;
        }
        if (scenario("bad-bytes")) {
            // A runaway line far longer than any event, then a version with a byte that is not
            // UTF-8 (which the event writer would have replaced).
            std::cout << std::string(3 << 20, '{') << "\n"
                      << R"({"event":"ready","version":"29.0.2)" << '\xFF' << R"(","modules":[],"encoders":[]})"
                      << "\n" << std::flush;
        } else {
            emit(ready_event("29.0.2", {"linux-capture", "obs-ffmpeg", "obs-x264", "obs-outputs"},
                             {"obs_x264", "ffmpeg_aac"}));
        }
    }

    std::optional<StartCommand> recording;
    int saves = 0;
    // first-save-unanswered: when the first save is given up, and the saves waiting behind it.
    std::chrono::steady_clock::time_point first_given_up;
    struct Waiting {
        std::mutex mutex;
        int last = 0;  // the last save waiting; 0: none
        bool stopped = false;
    };
    auto waiting = std::make_shared<Waiting>();
    bool held = false;  // the first save waits for the next command
    bool held_late = false;  // the first save waits for the second
    std::string line;
    while (std::getline(std::cin, line)) {
        if (log.is_open()) log << line << '\n' << std::flush;
        if (scenario("silent")) continue;
        auto reading = read_command(line);
        if (auto* fault = std::get_if<std::string>(&reading)) {
            emit(error_event("commande illisible : " + *fault));
            continue;
        }
        const auto& command = std::get<Command>(reading);
        if (held && recording) emit(saved(save_replay(*recording, 1), 1));
        held = false;
        if (const auto* start = std::get_if<StartCommand>(&command)) {
            if (scenario("start-warnings")) {
                emit(error_event(sidecar_text::kGameSoundUnavailable));
                emit(error_event(sidecar_text::kAacUnavailable));
            }
            if (scenario("start-error")) {
                emit(error_event(sidecar_text::kNoH264Encoder));
                continue;
            }
            recording = *start;
            g_replay_running = start->mode != "file";
            waiting->stopped = false;
            const auto source = std::holds_alternative<MonitorSource>(start->source) ? "écran DXGI" : "fenêtre WGC";
            json event = started_event(start->mode, "obs_x264", source, start->path);
            if (scenario("started-bare")) event.erase("source"), event.erase("encoder");
            emit(event);
            if (const auto chatty = env("HALVO_FAKE_OBS_CHATTY"); !chatty.empty()) {
                const long count = std::atol(chatty.c_str());
                const bool errors = chatty.ends_with(" error");
                for (long i = 0; i < count; ++i) {
                    if (errors) emit(error_event("bavard " + std::to_string(i)));
                    else emit(stats());
                }
                emit(source_event("écran DXGI", "fin du bavardage : " + chatty));
            }
            if (scenario("dies-after-finished")) finish(*recording);
            if (scenario("dies") || scenario("dies-after-finished")) return 1;
        } else if (std::holds_alternative<MaskCommand>(command)) {
            // Each stale event is followed by one the client logs as soon as it reads it, so a test
            // knows when the stale one is queued.
            if (scenario("mask-error")) {
                emit(error_event(sidecar_text::kNotRecording));
                emit(black_event("image noire avec toutes les sources (dernière : écran DXGI)"));
            }
        } else if (std::holds_alternative<StatsCommand>(command)) {
            if (!recording) continue;
            if (held_late) continue;
            if (!scenario("stalled")) g_encoded += 30;
            emit(stats());
        } else if (std::holds_alternative<SaveCommand>(command)) {
            if (scenario("unanswered-save")) continue;
            if (!recording || recording->mode == "file") {
                emit(error_event(sidecar_text::kNoReplayBuffer));
                continue;
            }
            ++saves;
            if (scenario("unsent-save")) {
                save_replay(*recording, saves);
                continue;
            }
            if (scenario("second-save-fails") && saves == 2) {
                emit(save_error_event(sidecar_text::kReplaySaveRefused, saves));
                continue;
            }
            if (scenario("first-save-unanswered")) {
                const auto now = std::chrono::steady_clock::now();
                if (saves == 1) {
                    const double scale = std::atof(env("HALVO_FAKE_OBS_SCALE", "1").c_str());
                    first_given_up = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>((recording->replay_seconds + kSaveAnswerMargin.count()) * scale));
                    continue;
                }
                if (now < first_given_up) {
                    std::lock_guard lock(waiting->mutex);
                    if (waiting->last == 0) {
                        std::thread([waiting, until = first_given_up, start = *recording] {
                            std::this_thread::sleep_until(until);
                            std::lock_guard lock(waiting->mutex);
                            if (!waiting->stopped) emit(saved(save_replay(start, waiting->last), waiting->last));
                            waiting->last = 0;
                        }).detach();
                    }
                    waiting->last = saves;
                    continue;
                }
            }
            if (scenario("replay-lost") && saves == 1) {
                const auto stopped = fmt::format(fmt::runtime(sidecar_text::kReplayStopped), -8);
                emit(save_error_event(fmt::format(fmt::runtime(sidecar_text::kSavesLost), 1, stopped), 1));
                emit(replay_event({-8, std::nullopt, true, std::atof(env("HALVO_FAKE_OBS_REPLAY_FROM", "0").c_str())}));
                continue;
            }
            if (scenario("held-save") && saves == 1) {
                held = true;
                continue;
            }
            if (scenario("late-first-save") && saves == 1) {
                held_late = true;
                continue;
            }
            if (held_late) {
                // Written only now, after the second save was asked: a file's age cannot tell
                // which save it answers.
                held_late = false;
                emit(saved(save_replay(*recording, 1), 1));
            }
            const bool late = scenario("late-save") && saves == 1;
            if (late) sleep_scaled(16);
            emit(saved(save_replay(*recording, saves), saves));
            if (late) emit(source_event("écran DXGI", "image noire avec fenêtre WGC"));
        } else if (std::holds_alternative<StopCommand>(command)) {
            if (!recording) {
                emit(error_event(sidecar_text::kNotRecording));
                continue;
            }
            {
                // Saves still waiting are not asked of a recording that stops.
                std::lock_guard lock(waiting->mutex);
                waiting->stopped = true;
            }
            if (scenario("mute-stop")) continue;
            for (int waited = 0; scenario("hung-stop"); ++waited) {
                std::cerr << "[obs info] arrêt : libobs finit encore après " << waited / 2 << " s\n" << std::flush;
                sleep_scaled(0.5);
            }
            if (scenario("slow-finish")) sleep_scaled(41);
            if (scenario("lively-stop")) {
                for (int i = 0; i < 20; ++i) {
                    std::cerr << "[obs info] Output 'replay_buffer': stopping\n" << std::flush;
                    sleep_scaled(0.5);
                }
            }
            if (recording->mode != "replay") copy_whole(recording->path);
            finish(*recording);
            recording.reset();
            g_replay_running = false;
        } else if (std::holds_alternative<QuitCommand>(command)) {
            break;
        }
    }
    if (scenario("stays")) {
        for (;;) ::pause();
    }
    if (recording) {
        if (recording->mode != "replay") copy_whole(recording->path);
        finish(*recording);
    }
    emit(bye_event());
    return kSidecarExitOk;
}

#pragma once
// The line protocol between the desktop program and the recording sidecar `halvo-obs`: one JSON
// command per line on the sidecar's standard input, one compact JSON event per line on its
// standard output. Both programs link this file: the sidecar reads commands and writes events,
// the desktop program writes commands and reads events.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.hpp"

namespace halvo::common {

// What to capture.
struct WindowSource {
    std::string window;  // "title:class:exe", ':' inside a part written "#3A"
};
struct MonitorSource {
    std::string monitor;                // the monitor's device (output) name
    std::optional<std::int64_t> method; // 2 puts the "écran WGC" candidate before the "écran DXGI" one
    std::optional<std::string> window;  // tried after both monitor methods
};
using CaptureSource = std::variant<WindowSource, MonitorSource>;

// What to record as sound.
struct ProcessAudio {
    std::string window;
};
struct DesktopAudio {};
struct NoAudio {};
using AudioChoice = std::variant<ProcessAudio, DesktopAudio, NoAudio>;

inline constexpr std::uint32_t kDefaultReplaySeconds = 120;
inline constexpr std::uint32_t kDefaultReplayMaxMb = 1024;

// The members of a "start" line, as received (the sidecar clamps them when it uses them).
struct StartCommand {
    std::string mode;
    std::string path;
    std::optional<std::string> replay_dir;
    CaptureSource source;
    std::uint32_t base_width = 0;
    std::uint32_t base_height = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::uint32_t bitrate = 0;  // kbit/s
    AudioChoice audio;
    std::uint32_t replay_seconds = kDefaultReplaySeconds;
    std::uint32_t replay_max_mb = kDefaultReplayMaxMb;
    std::optional<std::string> encoder;
};
struct MaskCommand {
    bool hidden = false;
};
struct SaveCommand {};
struct StopCommand {};
struct StatsCommand {};
struct QuitCommand {};
using Command = std::variant<StartCommand, MaskCommand, SaveCommand, StopCommand, StatsCommand, QuitCommand>;

// A command, or the description of the first fault of the line (without the
// "commande illisible : " prefix).
using CommandReading = std::variant<Command, std::string>;

// True for a line that holds nothing but Unicode white space: such a line is ignored.
bool is_blank_command_line(std::string_view line);

// Reads one command line (without its line end). Accepts the object form and the array form.
CommandReading read_command(std::string_view line);

// One compact line (without line feed) for a command, in the object form.
std::string write_command(const Command& command);

// ---- Events ---------------------------------------------------------------------------------

// Every text the sidecar can put in an `error` event, in one place.
namespace sidecar_text {
inline constexpr std::string_view kLibraryMissing = "obs.dll introuvable ou incomplète : {}";
inline constexpr std::string_view kStartupRefused = "libobs ne démarre pas";
inline constexpr std::string_view kAudioRefused = "son : initialisation refusée";
inline constexpr std::string_view kGraphicsRefused = "Direct3D 11 : initialisation refusée (code {})";
inline constexpr std::string_view kUnreadableCommand = "commande illisible : {}";
inline constexpr std::string_view kLineTooLong = "ligne de plus de {} octets";
inline constexpr std::string_view kAlreadyRecording = "un enregistrement est déjà en cours";
inline constexpr std::string_view kVideoResetRefused = "vidéo : réinitialisation refusée (code {})";
inline constexpr std::string_view kNoPictureSource = "aucune source d'image disponible";
inline constexpr std::string_view kNoH264Encoder = "aucun encodeur H.264 disponible";
inline constexpr std::string_view kOutputUnavailable = "sortie {} indisponible";
inline constexpr std::string_view kStartRefused = "démarrage refusé : {}";
inline constexpr std::string_view kGameSoundUnavailable = "son du jeu seul indisponible : la vidéo sera muette";
inline constexpr std::string_view kAacUnavailable = "encodeur AAC indisponible : la vidéo sera muette";
inline constexpr std::string_view kNotRecording = "aucun enregistrement en cours";
inline constexpr std::string_view kNoReplayBuffer = "aucun tampon de replay en cours";
inline constexpr std::string_view kReplaySaveRefused = "sauvegarde du replay refusée";
inline constexpr std::string_view kBlackReason = "image noire avec {}";
inline constexpr std::string_view kBlackEverywhere = "image noire avec toutes les sources (dernière : {})";
inline constexpr std::string_view kForcedStop = "arrêt forcé après 20 s";
inline constexpr std::string_view kNoOutput = "aucune sortie";
inline constexpr std::string_view kReplaySaveEmpty = "sauvegarde du replay {} : fichier vide, supprimé : {}";
inline constexpr std::string_view kReplaySaveMissing = "sauvegarde du replay {} : fichier introuvable : {}";
inline constexpr std::string_view kReplayStopped = "tampon de replay arrêté par libobs (code {})";
inline constexpr std::string_view kSavesLost = "sauvegardes du replay jusqu’à la {} perdues : {}, ce qu’il tenait est perdu";
}  // namespace sidecar_text

// Exit codes of the sidecar.
inline constexpr int kSidecarExitOk = 0;
inline constexpr int kSidecarExitNoLibrary = 2;
inline constexpr int kSidecarExitStartupRefused = 3;

// The statistics of a running recording (the `stats` event, also embedded whole in `finished`).
struct SidecarStats {
    double seconds = 0.0;
    double fps = 0.0;
    std::uint32_t rendered = 0;
    std::uint32_t lagged = 0;
    std::int32_t encoded = 0;
    std::int32_t dropped = 0;
    std::string source;
    std::uint64_t examined = 0;
    double dark_seconds = 0.0;
    double brightness = 0.0;
    // Whether the recording's replay buffer runs: false without one, or while libobs has it stopped.
    bool replay = false;
};

// Event objects. Plain `json` keeps keys in byte order, which is the order on the wire.
json ready_event(const std::string& version, const std::vector<std::string>& modules,
                 const std::vector<std::string>& encoders);
json error_event(std::string_view message);
// An `error` that answers replay saves instead of a `saved`: `save` numbers them as in SavedFile
// (every one up to it not answered yet, except those given up).
json save_error_event(std::string_view message, std::uint64_t save);
json started_event(const std::string& mode, const std::string& encoder, const std::string& source,
                   const std::string& path);
json source_event(const std::string& source, const std::string& reason);
json black_event(const std::string& message);
json stats_event(const SidecarStats& stats);
// What a `saved` event tells of its file besides its path; absent from an older sidecar's line.
struct SavedFile {
    // The number of the last `save` command the file answers (the sidecar counts them from 1; the
    // file answers every one up to it not answered yet, except those it gave up on: each of them
    // is answered by its own file, if ever).
    std::uint64_t save = 0;
    // The recording's second at which the file ends, counted from `started`.
    double end = 0.0;
    // The stretches of the file, in the recording's seconds, where libobs repeated one picture
    // (it fell behind): each shows the moment its stretch began.
    std::vector<std::pair<double, double>> repeats;
};
json saved_event(const std::string& path, const std::optional<SavedFile>& file = std::nullopt);
// How long past the replay buffer's length a save's answer may come. libobs writes what the buffer
// held when it was asked, so an answer later than that serves no window waiting behind the save:
// both programs give the save up then, the sidecar to ask libobs for the next ones.
inline constexpr std::chrono::seconds kSaveAnswerMargin{15};
// libobs stopped the replay buffer during the recording (its own stop, with its code and text)
// and the sidecar started it again (`running`); what the stopped buffer held is lost, so the new
// one holds the recording from second `from` only. The saves the loss answers are answered by an
// `error` naming them.
struct ReplayRestart {
    std::int64_t code = 0;
    std::optional<std::string> error;
    bool running = false;
    double from = 0.0;
};
json replay_event(const ReplayRestart& restart);
json finished_event(const std::string& mode, const std::optional<std::string>& path, std::int64_t code,
                    const std::optional<std::string>& error, const json& stats, const std::string& encoder);
json bye_event();

// One event line, compact, without the line feed; invalid UTF-8 is replaced, never thrown.
std::string write_event(const json& event);

}  // namespace halvo::common

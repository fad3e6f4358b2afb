#pragma once
// The next start's share of a recording that an ending could not finish (a kill, a power cut, a
// session manager's hard limit). The records such a run left (pending_cuts.hpp) are read at
// the sweep: each window is cut from the replay file it was saved to (named, or for a save never
// answered, the first replay file written after it was asked), else from the whole file; the whole
// file is finished and described as the recording's end would have done it, the game's summary
// closed, and one line tells what was finished late. The work runs on a thread of its own with the
// game busy, so that a game starting meanwhile is recorded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "record/library/pending_cuts.hpp"
#include "record/state/library_busy.hpp"

namespace halvo::shell {
class App;
}

namespace halvo::record::library {

namespace late_cuts_text {
inline constexpr std::string_view kRefused = "reprise refusée, laissée telle quelle : {} ({})";
inline constexpr std::string_view kRefusedHeld =
    "reprise {} : {} fichier(s) de replay qu'elle nomme gardé(s) jusqu'au {}, puis mis de côté avec elle";
inline constexpr std::string_view kRefusedSetAside =
    "reprise {} mise de côté avec {} fichier(s) de replay dans {}, effacée avec eux au premier démarrage après le {}";
inline constexpr std::string_view kRefusedNotSetAside = "reprise {} non mise de côté : {}";
inline constexpr std::string_view kNotOurFolder = "{} n'est pas un dossier du programme (un lien ?), rien n'y est mis";
inline constexpr std::string_view kSetAsideNotNoted =
    "{} : arrivée des fichiers mis de côté non notée, rien n'y est effacé avant qu'elle le soit : {}";
inline constexpr std::string_view kSetAsideEmptied = "{} fichier(s) mis de côté il y a plus de 7 jours effacé(s) de {} : {}";
// Beside the recordings: neither the library nor a sweep looks there.
inline constexpr std::string_view kRefusedFolder = "reprises-refusees";
inline constexpr std::string_view kLost =
    "clip non sauvé : moment de {:.1f} à {:.1f} s, ni fichier de replay ni vidéo entière où le couper après l'arrêt du programme";
inline constexpr std::string_view kFinished =
    "partie {} finie au démarrage : {} clip(s) coupé(s) après l'arrêt du programme, {} perdu(s){}";
inline constexpr std::string_view kLeftForNextStart =
    "partie {} reprise au démarrage : {} clip(s) coupé(s) après l'arrêt du programme, {} perdu(s), {} laissé(s) avec "
    "sa reprise pour le prochain démarrage";
inline constexpr std::string_view kLeftAtQuit =
    "{} reprise(s) laissée(s) pour le prochain démarrage : le programme s'arrête";
inline constexpr std::string_view kFinishedClipPut = "clip {} : coupé avant l'arrêt du programme, mis en place";
inline constexpr std::string_view kWholeDescribed = ", vidéo entière décrite";
inline constexpr std::string_view kWholeRemoved = ", vidéo entière effacée après ses clips";
}  // namespace late_cuts_text

// One record to finish, with the replay file found for each save it names that was never answered.
struct LateWork {
    std::filesystem::path record;
    PendingCuts cuts;
    std::map<std::uint64_t, std::string> save_files;  // save number → replay file name
};

struct LateCutsPlan {
    std::vector<LateWork> work;
    // The recordings (records' names without their suffix) whose files are still being written (a
    // sidecar that outlived its program): looked at again later.
    std::vector<std::string> still_written;
    // Replay files that must stay: the work's own, and those a record not finished now (refused,
    // or its game still written) may need.
    std::set<std::string> kept_replays;
};

// Reads the folder's records (a refused one is logged and left as it is) and finds their files.
// Only replay files changed before replays_before_ms are taken for a save never answered: those
// of this run's own recordings never are. With `only`, just the records of those recordings are
// read. The records of a game busy in this run are its own, never read.
LateCutsPlan plan_late_cuts(const std::filesystem::path& folder, const state::BusyGames& busy,
                            std::uint64_t replays_before_ms,
                            const std::vector<std::string>* only = nullptr);

// One record's work, here: its clips, its whole file, its summary, the log line; the record goes.
// limit_bytes is the player's library limit, pruned to once done; none: nothing is pruned. A
// record's own limit is never used.
void finish_late_work(shell::App& app, const std::filesystem::path& folder, LateWork work,
                      std::optional<std::uint64_t> limit_bytes);

// Marks each game busy at once, then finishes them one after the other on a thread of their own
// (here when the system gives none); once the program quits, none more is begun.
void start_late_cuts(shell::App& app, const std::filesystem::path& folder, std::vector<LateWork> work,
                     std::optional<std::uint64_t> limit_bytes);

}  // namespace halvo::record::library

// The record of a recording's unfinished work, as every start reads it from the recordings folder,
// whatever the folder holds: the record's text is read as a record file beside a replay file, a
// whole file and links at the names the finishing works under, and a record it accepts must read
// back as itself once written out. Each accepted record is then finished on that folder as the
// next start does, and the player's file the links lead to must come out unchanged. The same text
// is read as the set-aside folder's note of when its files came, which must read back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>
#include <variant>

#include "record/library/late_cuts.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/library/set_aside.hpp"
#include "record/state/library_busy.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSession = "HALVO_2026-03-01_21-05-09";
constexpr std::string_view kPlayersFile = "à garder, jamais réécrit";

const fs::path& root() {
    static const fs::path made = fs::temp_directory_path() / "halvo-fuzz-reprise";
    return made;
}
fs::path folder() { return root() / "videos"; }
fs::path players_file() { return root() / "precieux.mp4"; }

void write(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The folder as an ending left it, laid out afresh for every input: the finishing changes it.
void lay_out_folder() {
    std::error_code ec;
    fs::remove_all(root(), ec);
    fs::create_directories(folder());
    write(players_file(), kPlayersFile);
    const std::string session(kSession);
    write(folder() / "HALVO_replay_2026-03-01_21-05-11.mp4", "pas une vidéo");
    write(folder() / (session + ".mp4"), "pas une vidéo");
    for (const auto& working : {session + "_clip01.part", session + "_clip02.part", session + ".fin.mp4"})
        fs::create_symlink(players_file(), folder() / working, ec);
}

halvo::shell::HeadlessApp& app() {
    static auto* made = [] {
        auto* a = new halvo::shell::HeadlessApp(halvo::shell::HeadlessOptions{});
        a->states().manage(std::make_shared<halvo::record::state::RecordControl>());
        return a;
    }();
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvo::record;
    using namespace halvo::record::state;
    using namespace halvo::record::library;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_pending_cuts(text);
    if (const auto* cuts = std::get_if<PendingCuts>(&parsed)) {
        const auto again = parse_pending_cuts(pending_cuts_text(*cuts));
        if (!std::holds_alternative<PendingCuts>(again) || std::get<PendingCuts>(again) != *cuts) std::abort();
    }
    if (const auto note = parse_set_aside_note(text)) {
        const auto again = parse_set_aside_note(set_aside_note_text(*note));
        if (!again || *again != *note) std::abort();
    }
    lay_out_folder();
    write(pending_cuts_path(folder(), kSession), text);
    BusyGames busy;
    auto plan = plan_late_cuts(folder(), busy, 0);
    for (auto& work : plan.work) finish_late_work(app(), folder(), std::move(work), std::nullopt);
    std::ifstream in(players_file(), std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after != kPlayersFile) std::abort();
    return 0;
}

// The record of a recording's unfinished work, as every start reads it from the recordings folder,
// whatever the folder holds: the record's text is read as a record file beside a replay file and
// a whole file, and a record it accepts must read back as itself once written out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <variant>

#include "record/library/late_cuts.hpp"
#include "record/library/pending_cuts.hpp"
#include "record/state/library_busy.hpp"

namespace {

namespace fs = std::filesystem;

// One folder for every run, made afresh at the first input: libFuzzer ends without the exit
// handlers that would remove a folder per process.
const fs::path& folder() {
    static const fs::path made = [] {
        auto path = fs::temp_directory_path() / "halvo-fuzz-reprise";
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::create_directories(path);
        std::ofstream(path / "HALVO_replay_2026-03-01_21-05-11.mp4") << "pas une vidéo";
        std::ofstream(path / "HALVO_2026-03-01_21-05-09.mp4") << "pas une vidéo";
        return path;
    }();
    return made;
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
    {
        std::ofstream(pending_cuts_path(folder(), "HALVO_2026-03-01_21-05-09"), std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    BusyGames busy;
    (void)plan_late_cuts(folder(), busy, 0);
    return 0;
}

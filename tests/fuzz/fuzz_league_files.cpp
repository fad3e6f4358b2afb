// The League files read from disk: the lockfile of each install folder and the launcher's
// settings file, inside a Wine prefix of our own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "league/install_folder.hpp"
#include "league/lcu.hpp"

namespace {

// Every input is tried from memory, through parse_lockfile, and then from disk, through the folder
// and credential lookups. prefix() sets WINEPREFIX and has to run before the first wine_path(), so
// that the files land in the temporary folder. Its static initialiser runs once per process, and
// the process id in the name keeps parallel runs apart.
std::filesystem::path prefix() {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("halvo-fuzz-wine-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        ::setenv("WINEPREFIX", p.c_str(), 1);
        return p;
    }();
    return folder;
}

// An ofstream does not create missing folders, hence the first step. Opening truncates, so a short
// input keeps no tail of a longer one, and the temporary stream closes before put() returns.
void put(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvo::league;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    prefix();
    (void)parse_lockfile(text);
    put(wine_path(R"(C:\ProgramData\Riot Games\Metadata\league_of_legends.live\league_of_legends.live.product_settings.yaml)"),
        text);
    put(wine_path(R"(C:\Riot Games\League of Legends\lockfile)"), text);
    (void)install_folder_candidates();
    (void)read_lockfile_credentials();
    return 0;
}

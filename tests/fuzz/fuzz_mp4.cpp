// A video file on disk: the structure check and probe, then a cut out of it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "record/clips/clip_cutter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("halvo-fuzz-mp4-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const auto source = folder / "source.mp4";
    const auto clip = folder / "clip.mp4";
    // The unnamed stream closes at the semicolon, so the whole input is written before the probe
    // opens it.
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)halvo::record::clips::probe_video(source);
    (void)halvo::record::clips::cut_clip(source, clip, 0.5, 2.5);
    // With an error code, removing a clip that was never made does not throw.
    std::error_code ec;
    std::filesystem::remove(clip, ec);
    return 0;
}

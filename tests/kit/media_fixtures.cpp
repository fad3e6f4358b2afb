/*
 * Makes small MP4 files with ffmpeg for tests, and offers helpers to inspect and patch them. A
 * fixture function builds a command with a gap for the output path, and made_once() copies the
 * result of encoded_once() into the test's folder, so a recipe is encoded once per build tree and
 * later only copied. The inspection helpers go through ffprobe and ffmpeg or read the box bytes
 * directly.
 */
#include "tests/kit/media_fixtures.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <fmt/format.h>

#include "tests/kit/temp_dir.hpp"

namespace halvo::testkit {

namespace {

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Picture and sound sources of every fixture; key frames fall on each whole second.
constexpr const char* kPicture = "-f lavfi -i testsrc=size=160x120:rate=25:duration=4";
constexpr const char* kSound = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=4";
// 25 frames at 25 per second make one key frame a second; the zero scene-cut threshold stops x264
// from adding others in between.
constexpr const char* kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0";

// Encoded files are kept in the build tree, one per recipe: every test case runs in a process of
// its own, and encoding the same picture again in each of them is what makes a busy machine miss
// the test deadlines. A lock file keeps parallel cases from encoding the same recipe twice.
std::filesystem::path encoded_once(const std::string& name, const std::string& recipe) {
    const auto cache = std::filesystem::path(HALVO_BINARY_DIR) / "tests" / "media-cache";
    std::filesystem::create_directories(cache);
    // The recipe's hash is part of the name, so an edited recipe gets a new file instead of the
    // old encoding.
    const auto kept = cache / fmt::format("{:016x}-{}", std::hash<std::string>{}(recipe), name);
    if (std::filesystem::exists(kept)) return kept;
    // The lock is held by the open file, so O_CLOEXEC keeps the ffmpeg child from inheriting it.
    const int lock = ::open((kept.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + kept.string());
    // Checked again under the lock: another process may have finished this file while this one
    // waited.
    if (!std::filesystem::exists(kept)) {
        // The extension is repeated at the end ("video_only.mp4.part.mp4") because ffmpeg picks
        // the container from it.
        const auto part = cache / (kept.filename().string() + ".part" + std::filesystem::path(name).extension().string());
        const auto command = fmt::format(fmt::runtime(recipe), quoted(part));
        if (!run_capture(command)) {
            ::close(lock);
            throw std::runtime_error("ffmpeg failed: " + command);
        }
        // The final name appears only once the encoding is complete, which is what lets the first
        // check above run without the lock.
        std::filesystem::rename(part, kept);
    }
    ::close(lock);
    return kept;
}

}  // namespace

std::filesystem::path made_once(const std::filesystem::path& folder, const std::string& name,
                                const std::string& recipe) {
    const auto path = folder / name;
    // Each folder gets its own copy, so a test can patch the bytes without touching the cache. A
    // file already there is returned as it is, patches included.
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(encoded_once(name, recipe), path);
    return path;
}

// Collects standard output only; commands that want error messages add 2>&1. A command that fails
// gives nullopt, and its output is dropped.
std::optional<std::string> run_capture(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

std::filesystem::path make_fixture(const std::filesystem::path& folder, Fixture kind) {
    std::string name, inputs, codecs;
    const std::string stereo = "-c:a aac -b:a 96k -ac 2";
    switch (kind) {
        case Fixture::video_aac:
            name = "video_aac.mp4", inputs = fmt::format("{} {}", kPicture, kSound);
            codecs = fmt::format("{} -bf 0 {}", kH264, stereo);
            break;
        case Fixture::video_only:
            name = "video_only.mp4", inputs = kPicture, codecs = fmt::format("{} -bf 0", kH264);
            break;
        case Fixture::video_bframes:
            name = "video_bframes.mp4", inputs = fmt::format("{} {}", kPicture, kSound);
            // B-frames are stored in a different order from the one they are shown in, which the
            // -bf 0 fixtures avoid.
            codecs = fmt::format("-c:v libx264 -preset medium -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 "
                                 "-bf 2 -b-pyramid none {}",
                                 stereo);
            break;
        case Fixture::all_intra:
            name = "all_intra.mp4", inputs = kPicture;
            codecs = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 1";
            break;
        case Fixture::video_mp3:
            name = "video_mp3.mp4", inputs = fmt::format("{} {}", kPicture, kSound);
            codecs = fmt::format("{} -bf 0 -c:a libmp3lame -b:a 64k", kH264);
            break;
        case Fixture::hevc_aac:
            name = "hevc_aac.mp4", inputs = fmt::format("{} {}", kPicture, kSound);
            codecs = fmt::format("-c:v libx265 -preset ultrafast -x265-params log-level=none {}", stereo);
            break;
        case Fixture::aac_only:
            name = "aac_only.mp4", inputs = kSound, codecs = stereo;
            break;
        case Fixture::fragmented:
            name = "fragmented.mp4", inputs = fmt::format("{} {}", kPicture, kSound);
            // empty_moov leaves the sample tables out of the header; the samples are described by
            // fragments, each begun at a key frame.
            codecs = fmt::format("{} -bf 0 {} -movflags +frag_keyframe+empty_moov+default_base_moof", kH264, stereo);
            break;
    }
    // The doubled braces come out of this formatting as {}, the gap encoded_once() fills with the
    // quoted output path.
    return made_once(folder, name, fmt::format("ffmpeg -nostdin -v error -y {} {} {{}} 2>&1", inputs, codecs));
}

std::filesystem::path make_video(const std::filesystem::path& folder, int seconds) {
    return made_once(folder, fmt::format("video_{}s.mp4", seconds),
                     fmt::format("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration={0} "
                                 "-f lavfi -i sine=frequency=440:sample_rate=48000:duration={0} {1} -bf 0 "
                                 "-c:a aac -b:a 96k -ac 2 {{}} 2>&1",
                                 seconds, kH264));
}

common::json probe_streams(const std::filesystem::path& file) {
    const auto out = run_capture(fmt::format(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,duration,time_base,nb_frames -of json {}",
        quoted(file)));
    // A failed probe looks the same as a file without streams: an empty array.
    if (!out) return common::json::array();
    return common::json::parse(*out).value("streams", common::json::array());
}

std::string ftyp_text(const std::filesystem::path& file) {
    const auto bytes = read_file(file);
    if (bytes.size() < 16 || bytes.compare(4, 4, "ftyp") != 0) return {};
    // The size field is capped at the file's length. For a 32-byte box the major brand is at 8,
    // the version at 12, and the loop reads the compatible brands at 16, 20, 24 and 28.
    const std::size_t size = std::min<std::size_t>(get_be32(bytes, 0), bytes.size());
    std::string text = fmt::format("{} {}", bytes.substr(8, 4), get_be32(bytes, 12));
    for (std::size_t at = 16; at + 4 <= size; at += 4) text += " " + bytes.substr(at, 4);
    return text;
}

bool decodes_cleanly(const std::filesystem::path& file) {
    const auto out = run_capture(fmt::format("ffmpeg -nostdin -v error -i {} -f null - 2>&1", quoted(file)));
    // Success needs both a zero exit status and no message, since ffmpeg can report errors and
    // still exit with zero.
    return out && out->empty();
}

// A plain byte search, so it can also match the same four letters inside media data. The result is
// the position of the type, 4 bytes after the start of the box's size field, or npos.
std::size_t find_box(const std::string& bytes, const char* type, std::size_t from) {
    return bytes.find(std::string(type, 4), from);
}

void put_be32(std::string& bytes, std::size_t at, std::uint32_t value) {
    // Highest byte first: 512 is written as 00 00 02 00. The four bytes must already exist, as the
    // string is not grown.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

std::uint32_t get_be32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Without the cast, a byte of 0x80 or more could be sign-extended and overwrite the higher
    // bits.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

}  // namespace halvo::testkit

#pragma once
// Small MP4 files made at test time with the ffmpeg command, and ffprobe/ffmpeg checks of clips.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace halvo::testkit {

enum class Fixture {
    video_aac,      // 4 s, 25 fps, 160x120 H.264 with a key frame each second, AAC 48 kHz stereo
    video_only,     // the same without sound
    video_bframes,  // H.264 with B-frames (composition offsets), AAC
    all_intra,      // every picture a key frame: the file has no sync-sample table
    video_mp3,      // H.264 with MP3 sound, which a clip cannot carry
    hevc_aac,       // HEVC picture
    aac_only,       // sound and no picture
    fragmented,     // video_aac written in fragments of one second, as the built-in engine writes
};

// Writes the fixture into folder (once per folder) and returns its path.
std::filesystem::path make_fixture(const std::filesystem::path& folder, Fixture kind);

// A video_aac-like file lasting seconds (a key frame each second), once per folder.
std::filesystem::path make_video(const std::filesystem::path& folder, int seconds);

// The file a command line makes, under name in folder (once per folder). recipe is the command
// with {} where the output path goes; the encoding itself runs once per build tree.
std::filesystem::path made_once(const std::filesystem::path& folder, const std::string& name,
                                const std::string& recipe);

// Runs a command line; returns its standard output, or nothing when it failed.
std::optional<std::string> run_capture(const std::string& command);

// ffprobe's streams of a file: [{codec_type, codec_name, duration, time_base, nb_frames}, ...].
common::json probe_streams(const std::filesystem::path& file);
// The brands of a file's ftyp box: major, minor version, compatible list.
std::string ftyp_text(const std::filesystem::path& file);
// True when ffmpeg decodes the whole file without an error message.
bool decodes_cleanly(const std::filesystem::path& file);

// Offset of the type field of the first box of that type at or after from (npos when none).
std::size_t find_box(const std::string& bytes, const char* type, std::size_t from = 0);
void put_be32(std::string& bytes, std::size_t at, std::uint32_t value);
std::uint32_t get_be32(const std::string& bytes, std::size_t at);

}  // namespace halvo::testkit

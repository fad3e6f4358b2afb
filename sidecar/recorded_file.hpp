#pragma once
// The check of a recording's file once its output has stopped. libobs reports a clean stop even
// when its muxer process gave up (a full disk) or wrote into a folder that was removed meanwhile:
// only the file itself tells whether the recording can be played.
#include <filesystem>
#include <optional>
#include <string>

namespace halvo::sidecar {

enum class RecordedFile {
    whole,    // an MP4 whose boxes cover the file, its index (`moov`) among them
    missing,  // no such file (its folder removed, for example)
    empty,    // not a regular file, or no byte in it
    torn,     // cut short: a box runs past the end, or the index was never written
};

RecordedFile check_recorded_file(const std::filesystem::path& file);

// The failure text for anything but a whole file; none for a whole one.
std::optional<std::string> recorded_file_failure(RecordedFile state, const std::string& path);

}  // namespace halvo::sidecar

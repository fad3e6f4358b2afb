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

namespace halvo::sidecar {

// A lock on a recording's file for as long as anything of ours writes it, so that the desktop
// program, starting again meanwhile, leaves the file alone. The descriptor is passed on to the
// processes libobs starts: the lock lasts while the muxer writes, even past our own end. Taken
// before the muxer starts, it makes the file (empty) when there is none yet.
class WriterLock {
public:
    explicit WriterLock(const std::filesystem::path& file);
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    ~WriterLock();

    // The recording did not start: a file this lock made, still empty, goes too.
    void abandon();

private:
    std::filesystem::path file_;
    int fd_ = -1;
    bool made_ = false;
};

}  // namespace halvo::sidecar

/*
 * Creates, reads, moves and removes files by path or by name under an open folder descriptor,
 * judging the name itself rather than what a link there leads to. Functions that give a descriptor
 * return -1 with errno set, actions that report an outcome return 0 or an errno value, and readers
 * return none. Replacing a file goes through a temporary one that is written and synced before it
 * takes the name, so a reader finds either the old content or the new.
 */
#include "record/state/library_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace halvo::record::state {

namespace fs = std::filesystem;

std::uint64_t ms_since_1970(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // A time before 1970 becomes 0; cast to unsigned, it would turn into a huge number.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::uint64_t now_ms() { return ms_since_1970(std::chrono::system_clock::now()); }

std::uint64_t changed_ms(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) return 0;
    // 2 s and 345,678,901 ns give 2000 + 345 = 2345.
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
}

std::optional<std::uint64_t> changed_ms(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    return changed_ms(st);
}

NameHolds name_holds(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return NameHolds::nothing;
    if (S_ISREG(st.st_mode)) return NameHolds::plain_file;
    if (S_ISLNK(st.st_mode)) return NameHolds::link;
    return NameHolds::other;
}

bool plain_file(const fs::path& file) { return name_holds(file) == NameHolds::plain_file; }

std::optional<std::uint64_t> plain_file_changed_ms(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return changed_ms(st);
}

int create_own_file(const fs::path& file) {
    // Twice at most: a name taken again between the removal and the creation is refused.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first pass removes only if something holds the name; the second always tries, since
        // the open has just found the name taken. ENOENT is no failure here: the name is already
        // free.
        if (attempt > 0 || name_holds(file) != NameHolds::nothing) {
            if (const int error = remove_working_name(file); error != 0 && error != ENOENT) {
                errno = error;
                return -1;
            }
        }
        // O_EXCL with O_CREAT follows no link, not even a dangling one.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a taken name earns another pass; any other failure goes back at once with the errno
        // of open.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int open_plain_file(const fs::path& file, int flags) {
    // Non-blocking for the open only: a pipe or a device at the name must not hold the caller.
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    // The type is read from the open descriptor, not from the path, so the answer holds for this
    // very file even if the name is given to another one meanwhile.
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (const int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0) return fd;
    ::close(fd);
    // Set after the close, which may overwrite errno.
    errno = error;
    return -1;
}

namespace {

// The whole content of an open regular file when it holds at most max_bytes; closes it.
std::optional<std::string> read_whole(int fd, std::uintmax_t max_bytes) {
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= max_bytes) {
        text.emplace();
        // Read to the end, not to the size seen: a file that grew meanwhile is refused whole.
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // With a limit of 10, 8 bytes held and 4 more read make 12, and the text is dropped
            // rather than cut short. Exactly 10 pass, as the next read returns 0. A read error
            // also drops what was gathered.
            if (got < 0 || text->size() + static_cast<std::size_t>(got) > max_bytes) {
                text.reset();
                break;
            }
            if (got == 0) break;
            text->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::string> read_plain_file(const fs::path& file, std::uintmax_t max_bytes) {
    const int fd = open_plain_file(file, O_RDONLY);
    if (fd < 0) return std::nullopt;
    return read_whole(fd, max_bytes);
}

int rename_plain_file(const fs::path& from, const fs::path& to) {
    if (!plain_file(from)) return EINVAL;
    // A file already at `to` is replaced in one step. Between two filesystems this fails with
    // EXDEV; nothing is copied instead.
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    return 0;
}

int remove_plain_file(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return errno;
    // A link is refused here, while remove_working_name takes it away.
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (::unlink(file.c_str()) != 0) return errno;
    return 0;
}

int remove_working_name(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EEXIST;
    // unlink takes the name itself: a link goes, what it points to stays.
    if (::unlink(file.c_str()) != 0) return errno;
    return 0;
}

// O_NOFOLLOW guards only the last part of a path, so the parent is opened first, links allowed,
// and `name` is then opened relative to it. With `make`, a name that exists already is accepted,
// and the openat decides whether it is a real directory.
int open_own_folder(const fs::path& folder, const std::string& name, bool make) {
    const int parent = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return -1;
    if (make && ::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
        const int error = errno;
        ::close(parent);
        errno = error;
        return -1;
    }
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Kept across the close of the parent; it matters to the caller only when fd is -1.
    const int error = errno;
    ::close(parent);
    errno = error;
    return fd;
}

int move_into_folder(const fs::path& folder, const std::string& name, int into) {
    const auto from = folder / name;
    const auto holds = name_holds(from);
    if (holds == NameHolds::nothing) return ENOENT;
    if (holds == NameHolds::other) return EINVAL;
    // Moves a link itself, not its target, and replaces a file of the same name in `into`. The
    // entry's times are then set to now; a failure there is ignored, since the move is already
    // done.
    if (::renameat(AT_FDCWD, from.c_str(), into, name.c_str()) != 0) return errno;
    (void)::utimensat(into, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return 0;
}

std::vector<std::string> folder_entries(int folder) {
    std::vector<std::string> names;
    // closedir also closes the descriptor it reads from, so a duplicate is listed and the caller's
    // stays open.
    const int listed = ::dup(folder);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        // An entry that vanished since it was listed is skipped; the type test below drops
        // folders, "." and ".." among them.
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

int remove_from_folder(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EINVAL;
    if (::unlinkat(folder, name.c_str(), 0) != 0) return errno;
    return 0;
}

std::optional<std::string> read_in_folder(int folder, const std::string& name, std::uintmax_t max_bytes) {
    // Non-blocking: a pipe at the name must not hold the caller.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // read_whole refuses anything but a regular file and closes fd in every case, so neither is
    // done here.
    return read_whole(fd, max_bytes);
}

int write_all(int fd, std::string_view content) {
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that takes nothing is reported as a full disk, as trying again could loop
        // forever.
        if (put <= 0) return put < 0 ? errno : ENOSPC;
        // A write may take only a part: if 60 of 100 bytes went, the next one starts at byte 60
        // with 40 left.
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int replace_in_folder(int folder, const std::string& name, std::string_view content) {
    // Lies in the same folder, so the rename stays within one filesystem. For "a.json" in process
    // 42 it is "a.json.42.tmp"; a leftover of that name is removed first, because O_EXCL would
    // refuse it.
    const auto temporary = name + "." + std::to_string(::getpid()) + ".tmp";
    (void)remove_from_folder(folder, temporary);
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = write_all(fd, content);
    // Must come before the rename: otherwise a crash could leave the final name on content that
    // never reached the disk.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Closes even after an error, but the first error is the one reported.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) error = errno;
    // On failure only the temporary file goes; whatever `name` held before is untouched.
    if (error != 0) (void)::unlinkat(folder, temporary.c_str(), 0);
    return error;
}

// Syncing a file does not cover its entry in the folder; this flushes the entries, so a new or
// changed name survives a crash. Failures are not reported.
void sync_folder(const fs::path& folder) {
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)::fsync(dir);
    ::close(dir);
}

}  // namespace halvo::record::state

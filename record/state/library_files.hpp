#pragma once
// The files of the recordings folder, reached by their own names only. The folder is the player's
// choice and may hold anything: a link at one of our names must never lead a write, a rename or a
// deletion to a file elsewhere, and a working file is always a new file of our own, never one that
// stood at its name before. Every part of the recording code that creates, opens, renames, trims
// or deletes a file there goes through here.
//
// The calls that give a descriptor return it, or -1 with errno set, as the system calls do.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::record::state {

// Milliseconds since 1970 of a moment, or now (0 before it).
std::uint64_t ms_since_1970(std::chrono::system_clock::time_point t);
std::uint64_t now_ms();

// Milliseconds since 1970 of a file's last change (0 before 1970).
std::uint64_t changed_ms(const struct stat& st);
// The same for the name itself (a link's own time): none when nothing stands there.
std::optional<std::uint64_t> changed_ms(const std::filesystem::path& file);

// What stands at a name, the name itself: a link is a link, whatever it points to.
enum class NameHolds { nothing, plain_file, link, other };
NameHolds name_holds(const std::filesystem::path& file);
// A regular file at that name, not a link to one.
bool plain_file(const std::filesystem::path& file);
// A regular file's last change (as changed_ms), looked at once; none when no plain file stands there.
std::optional<std::uint64_t> plain_file_changed_ms(const std::filesystem::path& file);

// A new, empty file of our own for writing (mode 0644): what stands at the name first goes when it
// is a plain file or a link (the link itself, never what it points to); anything else is refused
// (EISDIR for a folder, EEXIST for the rest). Never opened through a name that exists: a link made in between makes
// the creation fail, not follow it.
int create_own_file(const std::filesystem::path& file);

// Opens a plain file (flags: O_RDONLY or O_RDWR, close-on-exec added), never through a link:
// ELOOP for a link, EINVAL for anything that is not a regular file.
int open_plain_file(const std::filesystem::path& file, int flags);

// A plain file's whole content when it holds at most max_bytes, never through a link; none when
// it is missing, not a plain file, larger, or unreadable.
std::optional<std::string> read_plain_file(const std::filesystem::path& file, std::uintmax_t max_bytes);

// Renames a plain file (not a link) of the folder: the rename takes the name itself, and a link
// at `to` is replaced, never followed. 0, or the errno (EINVAL when `from` is no plain file).
int rename_plain_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a plain file: a link, a folder or anything else at the name stays. 0, or the errno
// (EINVAL when it is no plain file).
int remove_plain_file(const std::filesystem::path& file);

// Removes the name when it is a plain file or a link (the link itself): a working name of ours.
// 0, or the errno (ENOENT when nothing is there, EISDIR or EEXIST when something else is).
int remove_working_name(const std::filesystem::path& file);

// A folder of our own named `name` inside `folder`, opened (its descriptor, or -1 with errno):
// made first when missing and `make` is set; a link at the name is never followed (ELOOP), and
// anything else there is refused (ENOTDIR).
int open_own_folder(const std::filesystem::path& folder, const std::string& name, bool make);

// Moves the plain file or link `name` of `folder` into the open folder `into`, under the same
// name, and marks its change time as now (what an earlier version counted its stay from). 0, or
// the errno.
int move_into_folder(const std::filesystem::path& folder, const std::string& name, int into);

// The names of an open folder's plain files and links.
std::vector<std::string> folder_entries(int folder);
// Deletes the plain file or link `name` of an open folder. 0, or the errno.
int remove_from_folder(int folder, const std::string& name);
// The whole content of the plain file `name` of an open folder when it holds at most max_bytes,
// never through a link; none otherwise.
std::optional<std::string> read_in_folder(int folder, const std::string& name, std::uintmax_t max_bytes);
// Writes the whole of `content` to an open file (a write that takes nothing is a full disk). 0, or
// the errno.
int write_all(int fd, std::string_view content);
// Replaces the file `name` of an open folder with `content` (synced): written under a name of its
// own beside it, then renamed over it; a link at the name is replaced, never followed. 0, or the
// errno.
int replace_in_folder(int folder, const std::string& name, std::string_view content);

// Syncs a folder, so that a rename or a creation in it outlives a power cut.
void sync_folder(const std::filesystem::path& folder);

}  // namespace halvo::record::state

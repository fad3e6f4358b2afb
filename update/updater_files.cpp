/*
 * Parses the file list a package carries and uses it to decide what in a folder may be replaced or
 * deleted. Each list goes through parse_package_file_list, whether read by path before an update
 * or through an open folder during cleanup, so later steps can count on sorted, unique paths that
 * stay inside the folder. The swap takes its exchange and its rename from SwapSteps, in that
 * order. The removals work relative to open descriptors and report nothing, while the other steps
 * answer with nullopt, a Problem or an errno.
 */
#include "update/updater_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace halvo::update {

namespace fs = std::filesystem;

namespace {

// A list of exactly 1,048,576 bytes is still read; one byte more makes the reader answer nullopt.
constexpr std::size_t kMaxListBytes = 1 << 20;
constexpr std::string_view kProgramName = "halvo-desktop";

// Bytes from 0x80 up pass, so UTF-8 names are accepted; without the cast they would be negative
// where char is signed and fail the control-character test.
bool plain_relative_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    std::size_t start = 0;
    // For "a/b" the parts start at 0 and 2; the last one ends at path.size(), so start becomes 4
    // and the loop stops. "a//b" gives an empty part and is refused.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The folders leading to the listed files ("obs", "obs/bin", …).
std::set<std::string> folders_of(const std::vector<std::string>& files) {
    // A parent is a prefix of its sub-folders and sorts before them; remove_swap_backup relies on
    // this when it walks the set backwards.
    std::set<std::string> folders;
    for (const auto& f : files) {
        for (auto slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1)) {
            folders.insert(f.substr(0, slash));
        }
    }
    return folders;
}

// Reads and closes fd.
std::optional<std::string> read_small_fd(int fd) {
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The sign is tested first, so the cast never sees -1, and the size is tested before the
        // append, so the text never outgrows the limit.
        if (n < 0 || text.size() + std::size_t(n) > kMaxListBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

std::optional<std::string> read_small_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return read_small_fd(fd);
}

// Looks at the entry itself: a link counts as present even when its target is gone.
bool exists_no_follow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A real folder, opened relative to `at` without following a link; -1 otherwise.
int open_folder_at(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder `path` names, when it is a real folder itself; its parent may be reached through links
// (the install folder's own path is the user's choice).
struct OpenedFolder {
    int parent = -1;
    int fd = -1;
    std::string name;
    // The parent stays open so that the folder itself can be removed by name through it. A path
    // ending in "/" has an empty file name, which leaves fd at -1, the one value callers test.
    explicit OpenedFolder(const fs::path& path) : name(path.filename().string()) {
        parent = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0 && !name.empty()) fd = open_folder_at(parent, name.c_str());
    }
    ~OpenedFolder() {
        if (fd >= 0) ::close(fd);
        if (parent >= 0) ::close(parent);
    }
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
};

// Empties the folder open at `fd`: links and files go themselves, sub-folders are opened without
// following links and emptied in turn. Depth is bounded by the descriptors a process may hold.
void remove_contents_at(int fd) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and fd stays
    // usable for the removals below. Both share one read position, so fd must not have been listed
    // before.
    const int listing = ::dup(fd);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    // The names are collected before anything is removed, because what readdir returns for a
    // folder that changes during the listing is unspecified.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        struct stat st {};
        // An entry that cannot be examined, opened or removed is skipped; the folder holding it is
        // then not empty, so its own removal fails and it stays.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = open_folder_at(fd, name.c_str());
            if (sub < 0) continue;
            remove_contents_at(sub);
            ::close(sub);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

// The text of a small file inside the folder open at `fd`, never read through a link.
std::optional<std::string> read_small_file_at(int fd, const char* name) {
    const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    return read_small_fd(file);
}

}  // namespace

// The last newline is optional: "a\nb" and "a\nb\n" give the same paths. A blank line is refused
// as an empty path, and a line ending in "\r" as a control character. The sort is needed by both
// the duplicate test and the binary searches.
std::optional<std::vector<std::string>> parse_package_file_list(std::string_view text) {
    std::vector<std::string> files;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!plain_relative_path(line)) return std::nullopt;
        files.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::sort(files.begin(), files.end());
    if (std::adjacent_find(files.begin(), files.end()) != files.end()) return std::nullopt;
    for (const std::string_view needed : {kPackageFileList, kProgramName}) {
        if (!std::binary_search(files.begin(), files.end(), needed)) return std::nullopt;
    }
    // A listed file cannot also be a folder of another one.
    const auto folders = folders_of(files);
    for (const auto& f : files) {
        // With "obs" and "obs/x" both listed, "obs" would have to be a file and a folder at once.
        if (folders.count(f)) return std::nullopt;
    }
    return files;
}

// Looks for entries that are too many, not for listed files that are missing; install_is_complete
// does the latter. A list that is itself a link counts as present but cannot be opened, so it
// gives BadList rather than NoList.
OwnedFiles read_owned_files(const fs::path& folder) {
    OwnedFiles out;
    const fs::path list = folder / kPackageFileList;
    if (!exists_no_follow(list)) {
        out.problem = OwnedFiles::Problem::NoList;
        return out;
    }
    const auto text = read_small_file(list);
    auto files = text ? parse_package_file_list(*text) : std::nullopt;
    if (!files) {
        out.problem = OwnedFiles::Problem::BadList;
        return out;
    }
    out.files = std::move(*files);
    const std::set<std::string> owned(out.files.begin(), out.files.end());
    const auto folders = folders_of(out.files);
    std::error_code ec;
    // By default this iterator does not descend into linked folders, so a link to a folder is
    // judged as a single entry.
    auto it = fs::recursive_directory_iterator(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        const auto status = it->symlink_status(ec);
        // Leaves before increment runs, since a successful increment would clear ec and lose the
        // error.
        if (ec) break;
        const bool real_folder = fs::is_directory(status);
        // A real folder must lead to a listed file, so even an empty extra folder is foreign.
        // Anything else must be listed itself, and a folder standing where a listed file belongs
        // is foreign too.
        if (real_folder ? folders.count(name) == 0 : owned.count(name) == 0) {
            out.problem = OwnedFiles::Problem::Foreign;
            out.foreign = name;
            return out;
        }
    }
    if (ec) out.problem = OwnedFiles::Problem::Unreadable;
    return out;
}

int rename_file(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // File systems without the flag: the same check, not atomic with the rename.
    if (exists_no_follow(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// There is no fallback to plain renames: two of them would leave a moment in which the install
// folder does not exist.
int exchange_folders(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

std::optional<int> swap_install_folder(const fs::path& folder, const fs::path& staging, const fs::path& backup,
                                       const SwapSteps& steps) {
    // The new folder keeps the permissions the user gave the old one.
    struct stat st {};
    // Done before the exchange, so the new version already has these permissions when it appears.
    // The mask drops the file-type bits: 040755 becomes 0755.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ::chmod(staging.c_str(), st.st_mode & 07777);
    if (const int e = steps.exchange(staging, folder)) return e;
    // After the exchange the path `staging` names the old version, so this moves the old one
    // aside.
    steps.rename(staging, backup);
    return std::nullopt;
}

void remove_staged_folder(const fs::path& folder) {
    OpenedFolder opened(folder);
    if (opened.fd < 0) return;
    remove_contents_at(opened.fd);
    ::unlinkat(opened.parent, opened.name.c_str(), AT_REMOVEDIR);
}

// Without a readable list no file is touched, and the final removal succeeds only if the folder is
// already empty.
void remove_swap_backup(const fs::path& backup) {
    OpenedFolder opened(backup);
    if (opened.fd < 0) return;
    const auto text = read_small_file_at(opened.fd, std::string(kPackageFileList).c_str());
    const auto files = text ? parse_package_file_list(*text) : std::nullopt;
    if (files) {
        // Each file relative to its own folder, every folder on the way opened without following a
        // link: a link put in the place of "obs" leads nowhere.
        auto in_folder = [&](const std::string& path, auto&& act) {
            // For "obs/bin/64bit/halvo-obs" this opens "obs", "bin" and "64bit" in turn, then acts
            // on "halvo-obs" in the last. Each step closes the descriptor before it, except
            // opened.fd, which OpenedFolder closes.
            int at = opened.fd;
            std::size_t start = 0;
            for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
                const int next = open_folder_at(at, path.substr(start, slash - start).c_str());
                if (at != opened.fd) ::close(at);
                if (next < 0) return;
                at = next;
                start = slash + 1;
            }
            act(at, path.substr(start));
            if (at != opened.fd) ::close(at);
        };
        for (const auto& f : *files) {
            // The list goes after the other files, so a cleanup interrupted among them can be
            // resumed from it.
            if (f == kPackageFileList) continue;
            in_folder(f, [](int at, const std::string& name) { ::unlinkat(at, name.c_str(), 0); });
        }
        ::unlinkat(opened.fd, std::string(kPackageFileList).c_str(), 0);
        const auto folders = folders_of(*files);
        // Deepest first: "obs/bin/64bit", then "obs/bin", then "obs". AT_REMOVEDIR fails on a
        // folder that still holds something.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            in_folder(*it, [](int at, const std::string& name) { ::unlinkat(at, name.c_str(), AT_REMOVEDIR); });
        }
    }
    ::unlinkat(opened.parent, opened.name.c_str(), AT_REMOVEDIR);
}

// Tests presence, not content, and ignores extra entries. A missing or malformed list counts as
// incomplete.
bool install_is_complete(const fs::path& folder) {
    const auto text = read_small_file(folder / kPackageFileList);
    const auto files = text ? parse_package_file_list(*text) : std::nullopt;
    if (!files) return false;
    return std::all_of(files->begin(), files->end(), [&](const std::string& f) { return exists_no_follow(folder / f); });
}

}  // namespace halvo::update

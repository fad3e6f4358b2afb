/*
 * Replaces an installed package's files by renames, driven by the file list each package carries.
 * Reading the owned files parses that list and walks the folder for entries it does not account
 * for. The swap then moves old files to the backup and new ones in from staging, logging the moves
 * and created folders so that a failure can be undone backwards. The backup is cleared by its own
 * copy of the list, which the swap moved there with the other old files. Paths are examined
 * without following a final link.
 */
#include "shell/updater_files.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace halvo::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxListBytes = 1 << 20;
constexpr std::string_view kProgramName = "halvo-desktop";

bool plain_relative_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    // For "obs/bin" start goes 0, 4, 8, and 8 is past the size of 7, which ends the loop after the
    // last part has been checked too.
    std::size_t start = 0;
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
    // The set's order puts a folder before those inside it ("obs" before "obs/bin"), so walking it
    // backwards meets the deepest first, as rmdir needs.
    std::set<std::string> folders;
    for (const auto& f : files) {
        for (auto slash = f.find('/'); slash != std::string::npos; slash = f.find('/', slash + 1)) {
            folders.insert(f.substr(0, slash));
        }
    }
    return folders;
}

std::optional<std::string> read_small_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Checked before appending, so the text never grows past 1 MiB; a larger file counts as
        // unreadable instead of being cut short.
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

bool exists_no_follow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// What a swap did, so that a failure can undo it.
struct Step {
    enum class Kind { MovedOld, MovedNew, MadeFolder } kind;
    fs::path from, to;  // MadeFolder: `to` is the folder
};

}  // namespace

std::optional<std::vector<std::string>> parse_package_file_list(std::string_view text) {
    std::vector<std::string> files;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A final newline is fine, since nothing is left after it, but an empty line in between or
        // a carriage return before the newline rejects the whole list.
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
        if (folders.count(f)) return std::nullopt;
    }
    return files;
}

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
    auto it = fs::recursive_directory_iterator(folder, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        const auto status = it->symlink_status(ec);
        if (ec) break;
        const bool real_folder = fs::is_directory(status);
        // A link to a folder is neither followed nor taken as a folder: it must be a listed file
        // itself. A real folder bearing a listed file's name is foreign, since no listed file can
        // also be a folder.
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
    // Never over anything: a file that appeared at the target meanwhile is not ours to replace.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // File systems without the flag: the same check, not atomic with the rename.
    if (exists_no_follow(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::optional<SwapFailure> swap_package_files(const fs::path& folder, const std::vector<std::string>& old_files,
                                              const fs::path& staging, const std::vector<std::string>& new_files,
                                              const fs::path& backup, const RenameFile& rename) {
    std::vector<Step> done;
    std::vector<std::string> present;
    int failed = 0;

    auto make_folder = [&](const fs::path& path) {
        if (::mkdir(path.c_str(), 0755) == 0) {
            done.push_back({Step::Kind::MadeFolder, {}, path});
            return 0;
        }
        const int e = errno;
        struct stat st {};
        // A folder that was already there is accepted but not logged, so an undo leaves it alone;
        // a link or a file in its place is an error.
        return e == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : e;
    };
    auto make_folders_to = [&](const fs::path& root, const std::string& file) {
        for (auto slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
            if (const int e = make_folder(root / file.substr(0, slash))) return e;
        }
        return 0;
    };
    auto move = [&](Step::Kind kind, const fs::path& root_from, const fs::path& root_to, const std::string& file) {
        if (const int e = make_folders_to(root_to, file)) return e;
        const int e = rename(root_from / file, root_to / file);
        if (e == 0) done.push_back({kind, root_from / file, root_to / file});
        return e;
    };

    // mkdir fails on an existing path, so an earlier backup is never mixed with this one; nothing
    // has moved yet, hence restored is true.
    if (::mkdir(backup.c_str(), 0700) != 0) return SwapFailure{std::strerror(errno), true};
    done.push_back({Step::Kind::MadeFolder, {}, backup});
    // All old files leave before any new one arrives, because a rename that refuses to overwrite
    // would fail on names both versions have.
    for (const auto& f : old_files) {
        if (!exists_no_follow(folder / f)) continue;
        present.push_back(f);
        if ((failed = move(Step::Kind::MovedOld, folder, backup, f))) break;
    }
    for (std::size_t i = 0; !failed && i < new_files.size(); ++i) {
        failed = move(Step::Kind::MovedNew, staging, folder, new_files[i]);
    }
    if (!failed) {
        // Folders only the old version used go when empty; rmdir leaves any other.
        const auto kept = folders_of(new_files);
        auto gone = folders_of(old_files);
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
            if (!kept.count(*it)) ::rmdir((folder / *it).c_str());
        }
        return std::nullopt;
    }

    SwapFailure failure{std::strerror(failed), true};
    // Backwards, a new halvo-desktop returns to staging before the old one comes out of the backup
    // to the same name, and a created folder is emptied before its rmdir.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (it->kind == Step::Kind::MadeFolder) {
            ::rmdir(it->to.c_str());  // only when empty: what could not be put back stays there
        } else if (rename(it->to, it->from) != 0) {
            failure.restored = false;
        }
    }
    // Looks at the folder itself rather than relying on the renames' answers; files already
    // missing before the swap are not in present and do not count.
    for (const auto& f : present) {
        if (!exists_no_follow(folder / f)) failure.restored = false;
    }
    return failure;
}

// Without a usable list no file is unlinked, and the closing rmdir removes the backup only if it
// is empty.
void remove_swap_backup(const fs::path& backup) {
    const auto text = read_small_file(backup / kPackageFileList);
    const auto files = text ? parse_package_file_list(*text) : std::nullopt;
    if (files) {
        for (const auto& f : *files) {
            // The list goes last, so a removal cut short can be run again from it.
            if (f != kPackageFileList) ::unlink((backup / f).c_str());
        }
        ::unlink((backup / kPackageFileList).c_str());
        const auto folders = folders_of(*files);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir((backup / *it).c_str());
    }
    ::rmdir(backup.c_str());
}

// Tests presence alone, not content or type: a dangling link counts as there. A missing or
// malformed list answers false.
bool install_is_complete(const fs::path& folder) {
    const auto text = read_small_file(folder / kPackageFileList);
    const auto files = text ? parse_package_file_list(*text) : std::nullopt;
    if (!files) return false;
    return std::all_of(files->begin(), files->end(), [&](const std::string& f) { return exists_no_follow(folder / f); });
}

}  // namespace halvo::shell

#pragma once
// The files an install owns, and the swap that replaces exactly those.
//
// A package carries the list of its files (one relative path a line, the list itself included);
// unpacking the package writes that list into the install folder. The updater only ever moves the
// files of that list: a folder that holds anything else, or has no list (a build folder, a home
// folder), is not updated, so nothing the user put there is ever moved or removed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::shell {

inline constexpr std::string_view kPackageFileList = "halvo-files.txt";

// The paths of a list text, sorted; nullopt when a line is not a plain relative path inside the
// folder ("..", ".", absolute, empty parts, control characters), a path repeats, or the list does
// not name itself and halvo-desktop.
std::optional<std::vector<std::string>> parse_package_file_list(std::string_view text);

struct OwnedFiles {
    enum class Problem { Owned, NoList, BadList, Foreign, Unreadable } problem = Problem::Owned;
    std::vector<std::string> files;  // the list, when readable
    std::string foreign;             // Foreign: the first entry not owned, relative to the folder
};
// Reads the folder's list and checks that the folder holds nothing else than its files, the folders
// leading to them, and nothing where a listed file should be but a file or a link.
OwnedFiles read_owned_files(const std::filesystem::path& folder);

// One rename; answers 0 or the errno of its failure. The swap takes it as a parameter so that tests
// can fail each rename in turn.
using RenameFile = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
int rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

struct SwapFailure {
    std::string cause;     // the strerror of the rename or folder creation that failed
    bool restored = true;  // the old files are all back in the folder
};
// Moves the old files (those present) into `backup`, which must not exist yet, then the new ones
// from `staging` into the folder. On a failure every step done is undone in reverse order and the
// old files are checked back in place; when a step cannot be undone, `restored` is false and what
// could not be put back stays in `backup`.
std::optional<SwapFailure> swap_package_files(const std::filesystem::path& folder, const std::vector<std::string>& old_files,
                                              const std::filesystem::path& staging,
                                              const std::vector<std::string>& new_files,
                                              const std::filesystem::path& backup, const RenameFile& rename);

// Removes a swap's backup: only the files its own list names, then the folders left empty.
void remove_swap_backup(const std::filesystem::path& backup);

// True when every file of the folder's list is there.
bool install_is_complete(const std::filesystem::path& folder);

}  // namespace halvo::shell

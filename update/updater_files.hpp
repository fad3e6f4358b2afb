#pragma once
// The files an install owns, and the swap that replaces the install folder.
//
// A package carries the list of its files (one relative path a line, the list itself included);
// unpacking the package writes that list into the install folder. The updater only ever replaces a
// folder that holds the files of that list and nothing else: a folder that holds anything else, or
// has no list (a build folder, a home folder), is not updated, so nothing the user put there is
// ever moved or removed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::update {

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

// One rename; answers 0 or the errno of its failure. Never over anything: a file that appeared at
// the target is not ours to replace.
using RenameFile = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
int rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Exchanges two entries of one file system in one step; 0 or the errno of its failure (EINVAL
// where the file system cannot).
int exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

// The steps of the swap; tests replace them to fail or to stop the process before each.
struct SwapSteps {
    RenameFile exchange = exchange_folders;
    RenameFile rename = rename_file;
};
// Puts the staged version in place of the install folder in one step a kill cannot split: the two
// folders, beside each other, are exchanged, so the folder always holds one whole version. The
// replaced version, then at `staging`, takes the name `backup` and stays until the next start (of
// the new version) removes it. Returns the errno of an exchange that failed: then nothing changed.
// A backup name that cannot be taken leaves the old version under the staging folder's name,
// which the next start removes as well.
std::optional<int> swap_install_folder(const std::filesystem::path& folder, const std::filesystem::path& staging,
                                       const std::filesystem::path& backup, const SwapSteps& steps);

// What an install leaves beside the folder is removed without ever following a link: only an
// entry that is itself a real folder (or, for the download, a plain file) is touched, it is opened
// without following links, and what it holds is removed relative to it, so that a link put in its
// place or inside it takes nothing of anyone else with it.
// A staging folder goes with everything in it.
void remove_staged_folder(const std::filesystem::path& folder);
// A replaced version goes file by file: only the files its own list names, then the folders left
// empty; anything else put there stays.
void remove_swap_backup(const std::filesystem::path& backup);

// True when every file of the folder's list is there.
bool install_is_complete(const std::filesystem::path& folder);

}  // namespace halvo::update

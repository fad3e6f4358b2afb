// The swap of an install's files, each rename failing in turn: whatever step fails, the old files
// are back (or, when even the way back fails, kept whole beside the folder and said to be there),
// and nothing else in the folder ever moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/updater.hpp"
#include "shell/updater_files.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/update_package.hpp"

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::write_file;

std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = it->path().lexically_relative(root).string();
        if (it->is_regular_file()) line += " = " + read_file(it->path());
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The old version at <tmp>/opt/HALVO, the new one unpacked at <tmp>/opt/.HALVO.maj-1.d; the new
// version no longer has the sidecar and brings a file of its own.
struct Swap {
    testkit::TempDir dir;
    fs::path folder = dir / "opt/HALVO";
    fs::path staging = dir / "opt/.HALVO.maj-1.d";
    fs::path backup = dir / "opt/.HALVO.maj-ancien";
    std::vector<std::string> old_files{"halvo-desktop", "halvo-files.txt", "league-root-ca.pem", "obs/bin/64bit/halvo-obs"};
    std::vector<std::string> new_files{"data/champions.json", "halvo-desktop", "halvo-files.txt", "league-root-ca.pem"};

    Swap() {
        for (const auto& f : old_files) write_file(folder / f, content("ancienne", f));
        for (const auto& f : new_files) write_file(staging / f, content("nouvelle", f));
    }
    // Each file says its version; each list names its files.
    std::string content(const std::string& version, const std::string& file) const {
        if (file != "halvo-files.txt") return version + " " + file;
        std::string list;
        for (const auto& f : version == "ancienne" ? old_files : new_files) list += f + "\n";
        return list;
    }
    // A rename that fails at the calls named, with EIO, and counts every call.
    std::optional<SwapFailure> run(std::vector<int> failing, int* calls) {
        return swap_package_files(folder, old_files, staging, new_files, backup,
                                  [&failing, calls](const fs::path& from, const fs::path& to) {
                                      ++*calls;
                                      if (std::find(failing.begin(), failing.end(), *calls) != failing.end()) return EIO;
                                      return rename_file(from, to);
                                  });
    }
};

TEST(UpdateSwap, ReplacesExactlyTheListedFiles) {
    Swap s;
    write_file(s.dir / "opt/voisin.txt", "à côté");
    int calls = 0;
    ASSERT_EQ(s.run({}, &calls), std::nullopt);
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(tree(s.folder), (std::vector<std::string>{"data", "data/champions.json = nouvelle data/champions.json",
                                                       "halvo-desktop = nouvelle halvo-desktop",
                                                       "halvo-files.txt = " + s.content("nouvelle", "halvo-files.txt"),
                                                       "league-root-ca.pem = nouvelle league-root-ca.pem"}));
    EXPECT_EQ(read_file(s.backup / "obs/bin/64bit/halvo-obs"), "ancienne obs/bin/64bit/halvo-obs");
    remove_swap_backup(s.backup);
    EXPECT_FALSE(fs::exists(s.backup));
    EXPECT_EQ(read_file(s.dir / "opt/voisin.txt"), "à côté");
}

TEST(UpdateSwap, EachFailingRenameIsUndone) {
    const int renames = 8;
    for (int failing = 1; failing <= renames; ++failing) {
        Swap s;
        const auto folder_before = tree(s.folder);
        const auto staging_before = tree(s.staging);
        int calls = 0;
        const auto failure = s.run({failing}, &calls);
        ASSERT_TRUE(failure) << failing;
        EXPECT_EQ(failure->cause, "Input/output error") << failing;
        EXPECT_TRUE(failure->restored) << failing;
        EXPECT_EQ(tree(s.folder), folder_before) << failing;
        EXPECT_EQ(tree(s.staging), staging_before) << failing;
        EXPECT_FALSE(fs::exists(s.backup)) << failing;
    }
}

// The rename that fails and the first one on the way back: the failure says the old version is not
// whole, every old file is still somewhere with its content, and the next start does not remove the
// backup that holds some of them.
TEST(UpdateSwap, AWayBackThatFailsKeepsEveryOldFile) {
    const int renames = 8;
    for (int failing = 2; failing <= renames; ++failing) {
        Swap s;
        int calls = 0;
        const auto failure = s.run({failing, failing + 1}, &calls);
        ASSERT_TRUE(failure) << failing;
        EXPECT_FALSE(failure->restored) << failing;
        remove_update_leftovers(s.folder);
        for (const auto& f : s.old_files) {
            const std::string content = s.content("ancienne", f);
            const bool kept = (fs::exists(s.folder / f) && read_file(s.folder / f) == content) ||
                              (fs::exists(s.backup / f) && read_file(s.backup / f) == content);
            EXPECT_TRUE(kept) << failing << ": " << f;
        }
    }
}

// A target that appeared meanwhile is never replaced.
TEST(UpdateSwap, NeverRenamesOverAnExistingFile) {
    Swap s;
    write_file(s.folder / "data/champions.json", "à l'utilisateur");
    int calls = 0;
    const auto failure = s.run({}, &calls);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->restored);
    EXPECT_EQ(read_file(s.folder / "data/champions.json"), "à l'utilisateur");
    EXPECT_EQ(read_file(s.folder / "halvo-desktop"), "ancienne halvo-desktop");
}

TEST(UpdateSwap, ReadsOnlyPlainLists) {
    struct Case {
        const char* text;
        bool readable;
    };
    const Case cases[] = {
        {"halvo-desktop\nhalvo-files.txt\n", true},
        {"halvo-files.txt\nhalvo-desktop", true},
        {"halvo-desktop\nhalvo-files.txt\nobs/bin/64bit/halvo-obs\n", true},
        {"halvo-desktop\n", false},                                    // the list does not name itself
        {"halvo-files.txt\n", false},                                  // no program
        {"halvo-desktop\nhalvo-files.txt\n\n", false},                 // empty line
        {"halvo-desktop\nhalvo-files.txt\nhalvo-desktop\n", false},    // twice
        {"halvo-desktop\nhalvo-files.txt\n../x\n", false},
        {"halvo-desktop\nhalvo-files.txt\n/etc/passwd\n", false},
        {"halvo-desktop\nhalvo-files.txt\nobs/./x\n", false},
        {"halvo-desktop\nhalvo-files.txt\nobs//x\n", false},
        {"halvo-desktop\nhalvo-files.txt\nobs/\n", false},
        {"halvo-desktop\nhalvo-files.txt\nobs\nobs/x\n", false},      // a file and a folder at once
        {"halvo-desktop\r\nhalvo-files.txt\r\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_package_file_list(c.text).has_value(), c.readable) << c.text;
}

}  // namespace
}  // namespace halvo::shell

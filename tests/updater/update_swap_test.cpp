// The swap of an install folder: stopped by a kill at each of its steps, or failing at each, it
// leaves one whole version in the folder that starts, and the next start clears what is beside it;
// the clean-up of what an update leaves never acts through a link.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/program_launch.hpp"
#include "update/updater.hpp"
#include "update/updater_files.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::update {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::write_file;

// Every entry under root, files with their content, links with their target.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(fs::symlink_status(root))) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            line += " -> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            line += " = " + read_file(it->path());
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// An install of `version` with these files: each says its version, the list names them all, and
// halvo-desktop stands in for the program, which does not start without every file of its list
// (the real one exits 101 without its certificate).
void lay_out_version(const fs::path& dir, const std::string& version, const std::vector<std::string>& files) {
    std::string list;
    for (const auto& f : files) list += f + "\n";
    for (const auto& f : files) {
        if (f == "halvo-files.txt") {
            write_file(dir / f, list);
        } else if (f == "halvo-desktop") {
            write_file(dir / f, "#!/bin/sh\n# " + version +
                                    "\ncd \"$(dirname \"$0\")\" || exit 101\n"
                                    "while IFS= read -r f; do [ -e \"$f\" ] || exit 101; done < halvo-files.txt\n");
            fs::permissions(dir / f, fs::perms(0755));
        } else {
            write_file(dir / f, version + " " + f);
        }
    }
}

// The exit status of the folder's halvo-desktop (negative: it could not be run at all).
int start_program_in(const fs::path& folder) { return platform::launch_program({(folder / "halvo-desktop").string()}, true); }

// The old version at <tmp>/opt/HALVO, the new one unpacked at <tmp>/opt/.HALVO.maj-777.d, a file of
// someone else's beside them. The new version no longer has the sidecar and brings a file of its own.
struct Swap {
    testkit::TempDir dir;
    fs::path opt = dir / "opt";
    fs::path folder = opt / "HALVO";
    fs::path staging = opt / ".HALVO.maj-777.d";
    fs::path backup = opt / ".HALVO.maj-ancien";
    std::vector<std::string> old_tree, new_tree;

    Swap() {
        lay_out_version(folder, "ancienne", {"halvo-desktop", "halvo-files.txt", "league-root-ca.pem", "obs/bin/64bit/halvo-obs"});
        lay_out_version(staging, "nouvelle", {"data/champions.json", "halvo-desktop", "halvo-files.txt", "league-root-ca.pem"});
        write_file(opt / "voisin.txt", "à côté");
        old_tree = tree(folder);
        new_tree = tree(staging);
    }
};

// Steps that count their calls, and fail or end the process before the one named.
struct CountedSteps {
    int calls = 0;
    int stop_before = 0;      // the process ends (as if killed) before this step
    int fail_at = 0;          // this step fails with `failure`
    int failure = EIO;
    SwapSteps steps() {
        auto wrap = [this](RenameFile real) {
            return [this, real](const fs::path& a, const fs::path& b) {
                ++calls;
                if (calls == stop_before) ::_exit(0);
                return calls == fail_at ? failure : real(a, b);
            };
        };
        return {wrap(exchange_folders), wrap(rename_file)};
    }
};

TEST(UpdateSwap, ExchangesTheWholeFolderAndKeepsTheOldOneUntilTheNextStart) {
    Swap s;
    CountedSteps counted;
    ASSERT_EQ(swap_install_folder(s.folder, s.staging, s.backup, counted.steps()), std::nullopt);
    EXPECT_EQ(counted.calls, 2);
    EXPECT_EQ(tree(s.folder), s.new_tree);
    EXPECT_EQ(tree(s.backup), s.old_tree);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{".HALVO.maj-ancien", "HALVO", "voisin.txt"}));
    remove_update_leftovers(s.folder);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO", "voisin.txt"}));
    EXPECT_EQ(start_program_in(s.folder), 0);
}

// The process killed before each step of the swap (and not at all), then the next start's clean-up:
// the folder is exactly one version, the one the kill left, and its program starts.
TEST(UpdateSwap, AKillAtAnyStepLeavesOneWholeVersionThatStarts) {
    struct Case {
        int kill_before;  // 3: the swap ran to its end
        bool new_version;
    };
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
        Swap s;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CountedSteps counted;
            counted.stop_before = c.kill_before;
            swap_install_folder(s.folder, s.staging, s.backup, counted.steps());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(tree(s.folder), c.new_version ? s.new_tree : s.old_tree) << c.kill_before;
        EXPECT_EQ(start_program_in(s.folder), 0) << c.kill_before;

        remove_update_leftovers(s.folder);
        EXPECT_EQ(tree(s.folder), c.new_version ? s.new_tree : s.old_tree) << c.kill_before;
        EXPECT_EQ(start_program_in(s.folder), 0) << c.kill_before;
        EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO", "voisin.txt"})) << c.kill_before;
        EXPECT_EQ(read_file(s.opt / "voisin.txt"), "à côté");
    }
}

// A step that fails: an exchange that fails (a file system that cannot exchange, a folder that
// is a mount point) changes nothing; a backup name that cannot be taken leaves the new version in
// place and the old one under the staging folder's name. Either way the next start leaves one
// whole version.
TEST(UpdateSwap, AStepThatFailsLeavesOneWholeVersion) {
    struct Case {
        const char* what;
        int fail_at;
        int failure;
        std::optional<int> result;
        bool new_version;
    };
    const Case cases[] = {
        {"exchange not supported", 1, EINVAL, EINVAL, false},
        {"exchange refused", 1, EBUSY, EBUSY, false},
        {"backup name taken", 2, EEXIST, std::nullopt, true},
    };
    for (const auto& c : cases) {
        Swap s;
        CountedSteps counted;
        counted.fail_at = c.fail_at;
        counted.failure = c.failure;
        EXPECT_EQ(swap_install_folder(s.folder, s.staging, s.backup, counted.steps()), c.result) << c.what;
        EXPECT_EQ(tree(s.folder), c.new_version ? s.new_tree : s.old_tree) << c.what;
        EXPECT_EQ(tree(s.staging), c.new_version ? s.old_tree : s.new_tree) << c.what;
        remove_update_leftovers(s.folder);
        EXPECT_EQ(tree(s.folder), c.new_version ? s.new_tree : s.old_tree) << c.what;
        EXPECT_EQ(start_program_in(s.folder), 0) << c.what;
        EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO", "voisin.txt"})) << c.what;
    }
}

// Links named like what an update leaves, or inside it, lead into a folder of the user's that
// looks like an install: the clean-up at start removes nothing there, and leaves what is not its own.
TEST(UpdateLeftovers, NothingIsRemovedThroughALink) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& opt, const fs::path& docs)> prepare;
    };
    const std::vector<std::string> install{"halvo-desktop", "halvo-files.txt", "league-root-ca.pem",
                                           "obs/bin/64bit/halvo-obs"};
    const std::vector<Case> cases = {
        {"a link in the backup's place",
         [](const fs::path& opt, const fs::path& docs) { fs::create_directory_symlink(docs, opt / ".HALVO.maj-ancien"); }},
        {"a link in a staging folder's place",
         [](const fs::path& opt, const fs::path& docs) { fs::create_directory_symlink(docs, opt / ".HALVO.maj-4242.d"); }},
        {"a link in a download's place",
         [](const fs::path& opt, const fs::path& docs) {
             fs::create_symlink(docs / "halvo-desktop", opt / ".HALVO.maj-4242.tar.gz");
         }},
        {"a link among the backup's folders",
         [](const fs::path& opt, const fs::path& docs) {
             lay_out_version(opt / ".HALVO.maj-ancien", "ancienne", {"halvo-desktop", "halvo-files.txt"});
             write_file(opt / ".HALVO.maj-ancien/halvo-files.txt",
                        "halvo-desktop\nhalvo-files.txt\nobs/bin/64bit/halvo-obs\n");
             fs::create_directory_symlink(docs / "obs", opt / ".HALVO.maj-ancien/obs");
         }},
        {"the backup's list a link",
         [](const fs::path& opt, const fs::path& docs) {
             fs::create_directories(opt / ".HALVO.maj-ancien");
             fs::create_symlink(docs / "halvo-files.txt", opt / ".HALVO.maj-ancien/halvo-files.txt");
         }},
        {"links inside a staging folder",
         [](const fs::path& opt, const fs::path& docs) {
             fs::create_directories(opt / ".HALVO.maj-4242.d/bin");
             fs::create_directory_symlink(docs, opt / ".HALVO.maj-4242.d/x");
             fs::create_directory_symlink(docs / "obs", opt / ".HALVO.maj-4242.d/bin/obs");
         }},
    };
    for (const auto& c : cases) {
        testkit::TempDir dir;
        const fs::path opt = dir / "opt";
        const fs::path docs = dir / "home/docs";
        lay_out_version(opt / "HALVO", "installée", install);
        lay_out_version(docs, "à l'utilisateur", install);
        c.prepare(opt, docs);
        const auto docs_before = tree(docs);
        const auto install_before = tree(opt / "HALVO");
        remove_update_leftovers(opt / "HALVO");
        EXPECT_EQ(tree(docs), docs_before) << c.what;
        EXPECT_EQ(tree(opt / "HALVO"), install_before) << c.what;
    }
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
}  // namespace halvo::update

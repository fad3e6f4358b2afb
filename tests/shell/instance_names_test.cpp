// The single instance's rendezvous is checked, not trusted: the runtime folder must be the user's
// own and closed to others, the lock a plain file of the user's own, the socket a socket; whatever
// else stands at a name is never opened nor followed, and the start ends with a word that names
// what to remove. A holder that does not answer is named only when it runs this program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "shell/single_instance.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kIdentifier = "app.test";
// Another user, for the files and folders made as theirs (the tests run as root when they can).
constexpr uid_t kOtherUser = 12345;

std::string refusal(const fs::path& path, const std::string& what) {
    return fmt::format("{} est {}, pas un fichier de HALVO : supprime-le puis relance HALVO", path.string(), what);
}

bool give_to_other_user(const fs::path& path) { return ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0; }

// Whether a case's files could be made. Only root can give a file to another user: run by anyone
// else, those cases are left out and said so, never failed for who runs the tests.
bool made_here(bool made, const char* what) {
    if (made) return true;
    if (::geteuid() != 0) {
        std::cout << "left out, needs root: " << what << "\n";
    } else {
        ADD_FAILURE() << what << ": could not be made";
    }
    return false;
}

TEST(InstanceNames, WhateverElseStandsAtTheLockOrTheSocketIsRefusedNamingIt) {
    struct Case {
        const char* what;
        const char* name;   // "lock" or "sock"
        bool running;       // an instance of this process already holds the lock
        std::function<bool(const fs::path&)> make;  // false: this system cannot make it
        const char* stands;
    };
    const Case cases[] = {
        {"a named pipe at the lock", "lock", false, [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         "un tube nommé"},
        {"a named pipe put at the lock of a running instance", "lock", true,
         [](const fs::path& p) { return fs::remove(p) && ::mkfifo(p.c_str(), 0600) == 0; }, "un tube nommé"},
        {"a link at the lock", "lock", false,
         [](const fs::path& p) {
             testkit::write_file(p.parent_path() / "ailleurs", "");
             fs::create_symlink(p.parent_path() / "ailleurs", p);
             return true;
         },
         "un lien symbolique"},
        {"a folder at the lock", "lock", false, [](const fs::path& p) { return fs::create_directory(p); }, "un dossier"},
        {"another user's file at the lock", "lock", false,
         [](const fs::path& p) {
             testkit::write_file(p, "");
             return give_to_other_user(p);
         },
         "un fichier d'un autre utilisateur (uid 12345)"},
        {"a folder at the socket", "sock", false, [](const fs::path& p) { return fs::create_directory(p); }, "un dossier"},
        {"a file put at the socket of a running instance", "sock", true,
         [](const fs::path& p) {
             fs::remove(p);
             testkit::write_file(p, "");
             return true;
         },
         "un fichier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const fs::path name = dir / fmt::format("{}.{}", kIdentifier, c.name);
        std::optional<InstanceClaim> running;
        if (c.running) {
            running = claim_instance(dir.path(), kIdentifier, {{"premier"}, "/"});
            ASSERT_TRUE(running->guard) << running->error;
            running->guard->listen([](InstanceMessage) {});
        }
        if (!made_here(c.make(name), c.what)) continue;
        const auto claim = claim_instance(dir.path(), kIdentifier, {{"later"}, "/"}, 60s, 1s);
        EXPECT_FALSE(claim.guard);
        EXPECT_FALSE(claim.forwarded);
        EXPECT_EQ(claim.error, refusal(name, c.stands));
        if (fs::exists(dir / "ailleurs")) {
            EXPECT_EQ(testkit::read_file(dir / "ailleurs"), "");  // never followed
        }
    }
}

// A lock held by a process that does not answer: named by its process when that process runs this
// program; a number noted by another program (one since gone, and reused) is not named, the lock
// file is.
TEST(InstanceNames, AHolderThatDoesNotAnswerIsNamedOnlyWhenItIsThisProgram) {
    for (const bool this_program : {true, false}) {
        SCOPED_TRACE(this_program ? "this program" : "another program's number");
        testkit::TempDir dir;
        const fs::path lock = dir / (std::string(kIdentifier) + ".lock");
        const pid_t noted = this_program ? ::getpid() : 1;
        testkit::write_file(lock, fmt::format("{}\n", noted));
        const int held = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const auto claim = claim_instance(dir.path(), kIdentifier, {{"later"}, "/"}, 60s, 1s);
        ::close(held);
        EXPECT_FALSE(claim.guard);
        EXPECT_EQ(claim.error, this_program
                                   ? fmt::format("l'instance en cours ne répond pas (processus {})", noted)
                                   : fmt::format("l'instance en cours ne répond pas (verrou tenu : {})", lock.string()));
    }
}

// The environment as a case sets it, put back at the end.
class Environment {
public:
    Environment() {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(InstanceFolder, IsTheUsersOwnAndClosedToOthersOrNamedToBeMended) {
    constexpr const char* kXdgRemedy =
        "donne à XDG_RUNTIME_DIR un dossier à toi fermé aux autres (chmod 700), ou lance HALVO sans";
    constexpr const char* kFallbackRemedy = "supprime-le puis relance HALVO";
    struct Case {
        const char* what;
        bool xdg;  // XDG_RUNTIME_DIR names the folder; else the fallback under TMPDIR
        std::function<bool(const fs::path&)> make;
        const char* why;     // empty: the folder is taken
    };
    const auto own = [](const fs::path& p) { return fs::create_directory(p) && ::chmod(p.c_str(), 0700) == 0; };
    const Case cases[] = {
        {"the runtime folder, the user's own and closed", true, own, ""},
        {"the runtime folder open to others", true,
         [](const fs::path& p) { return fs::create_directory(p) && ::chmod(p.c_str(), 0755) == 0; },
         "est ouvert aux autres utilisateurs (droits 755)"},
        {"the runtime folder another user's", true, [&](const fs::path& p) { return own(p) && give_to_other_user(p); },
         "appartient à un autre utilisateur (uid 12345)"},
        {"the fallback folder, none yet", false, [](const fs::path&) { return true; }, ""},
        {"the fallback folder made first by another user", false,
         [&](const fs::path& p) { return own(p) && give_to_other_user(p); },
         "appartient à un autre utilisateur (uid 12345)"},
        {"a link at the fallback folder's name", false,
         [&](const fs::path& p) {
             const fs::path target = p.parent_path() / "ailleurs";
             if (!own(target)) return false;
             fs::create_symlink(target, p);
             return true;
         },
         "est un lien symbolique"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        Environment environment;
        const fs::path folder = c.xdg ? dir / "run" : dir / fmt::format("halvo-{}", ::getuid());
        if (!made_here(c.make(folder), c.what)) continue;
        if (c.xdg) {
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", dir.path().c_str(), 1);
        }
        std::string error;
        const auto got = instance_folder(&error);
        if (!*c.why) {
            EXPECT_EQ(got, folder) << error;
            struct stat st {};
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_EQ(got, std::nullopt);
            EXPECT_EQ(error, fmt::format("dossier d'exécution non sûr : {} {} ; {}", folder.string(), c.why,
                                         c.xdg ? kXdgRemedy : kFallbackRemedy));
        }
    }
}

}  // namespace
}  // namespace halvo::shell

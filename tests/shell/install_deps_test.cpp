// scripts/install-deps beside another package manager at work, with stand-ins for dpkg-query (the
// packages' states), apt-get (which only notes its calls) and sudo: a package left waiting for its
// triggers counts as installed, and a held package lock is waited for, named with its holder, for
// a bounded time, before apt-get runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "tests/kit/temp_dir.hpp"
#include "tests/kit/update_package.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using halvo::testkit::read_file;
using halvo::testkit::write_file;

// A copy of the script (without the pages, so npm is left alone), the stand-ins first on PATH and
// two lock files of its own.
class Machine {
public:
    Machine() {
        fs::create_directories(dir_ / "scripts");
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "states");
        fs::copy_file(HALVO_SOURCE_DIR "/scripts/install-deps", dir_ / "scripts/install-deps");
        stand_in("dpkg-query", "for p; do :; done\nif [ -f '" + (dir_ / "states").string() +
                                   "/'\"$p\" ]; then cat '" + (dir_ / "states").string() +
                                   "/'\"$p\"; else printf 'install installed'; fi\n");
        stand_in("apt-get", "echo \"$*\" >> '" + calls().string() + "'\n");
        stand_in("sudo", "exec \"$@\"\n");
        for (const char* lock : {"lock-frontend", "lock"}) write_file(dir_ / lock, "");
    }
    // What dpkg-query tells of the package (its wanted state and its state).
    void set_state(const std::string& package, const std::string& state) { write_file(dir_ / "states" / package, state); }
    fs::path lock() const { return dir_ / "lock-frontend"; }
    fs::path calls() const { return dir_ / "apt-calls"; }
    fs::path output() const { return dir_ / "output"; }
    std::string apt_calls() const { return fs::exists(calls()) ? read_file(calls()) : ""; }
    int run(const std::string& wait_seconds = "900") const {
        return halvo::testkit::run_command(fmt::format(
            "PATH='{}':\"$PATH\" HALVO_PACKAGE_LOCKS='{} {}' HALVO_PACKAGE_LOCK_WAIT={} bash '{}' > '{}' 2>&1",
            (dir_ / "bin").string(), lock().string(), (dir_ / "lock").string(), wait_seconds,
            (dir_ / "scripts/install-deps").string(), output().string()));
    }

private:
    void stand_in(const std::string& name, const std::string& body) {
        write_file(dir_ / "bin" / name, "#!/bin/sh\n" + body);
        fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
    }
    halvo::testkit::TempDir root_;
    fs::path dir_ = root_.path();
};

// A write lock on the whole file, as dpkg and apt take theirs.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd_, F_SETLK, &whole), 0);
    }
    ~HeldLock() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST(InstallDeps, APackageWaitingForItsTriggersCountsAsInstalled) {
    for (const char* state : {"install triggers-pending", "install triggers-awaited", "hold installed"}) {
        SCOPED_TRACE(state);
        Machine machine;
        machine.set_state("dbus", state);
        HeldLock held(machine.lock());
        EXPECT_EQ(machine.run(), 0) << read_file(machine.output());
        EXPECT_EQ(machine.apt_calls(), "");
    }
    // Unpacked but not configured, or removed with its configuration kept: missing.
    for (const char* state : {"install half-configured", "install unpacked", "deinstall config-files"}) {
        SCOPED_TRACE(state);
        Machine machine;
        machine.set_state("dbus", state);
        EXPECT_EQ(machine.run(), 0) << read_file(machine.output());
        EXPECT_NE(machine.apt_calls().find("install"), std::string::npos);
        EXPECT_NE(machine.apt_calls().find(" dbus"), std::string::npos);
    }
}

TEST(InstallDeps, AHeldLockIsWaitedForAndNamedThenAptGetRuns) {
    Machine machine;
    machine.set_state("xauth", "unknown not-installed");
    HeldLock held(machine.lock());
    auto done = std::async(std::launch::async, [&] { return machine.run(); });
    const std::string told = fmt::format("another package manager is at work ({}, held by process {} (", machine.lock().string(), ::getpid());
    bool waiting = false;
    for (auto end = std::chrono::steady_clock::now() + 120s; !waiting && std::chrono::steady_clock::now() < end;) {
        waiting = read_file(machine.output()).find(told) != std::string::npos;
        if (!waiting) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(waiting) << read_file(machine.output());
    EXPECT_EQ(machine.apt_calls(), "") << "apt-get ran while the lock was held";
    held.release();
    EXPECT_EQ(done.get(), 0) << read_file(machine.output());
    const std::string calls = machine.apt_calls();
    EXPECT_NE(calls.find("update"), std::string::npos) << calls;
    EXPECT_NE(calls.find("install"), std::string::npos) << calls;
    EXPECT_NE(calls.find("DPkg::Lock::Timeout=900"), std::string::npos) << calls;
    EXPECT_NE(calls.find(" xauth"), std::string::npos) << calls;
}

TEST(InstallDeps, ALockHeldPastTheWaitFailsWithoutRunningAptGet) {
    Machine machine;
    machine.set_state("xauth", "unknown not-installed");
    HeldLock held(machine.lock());
    EXPECT_EQ(machine.run("2"), 1);
    EXPECT_NE(read_file(machine.output()).find("still holds its lock after 2s"), std::string::npos)
        << read_file(machine.output());
    EXPECT_EQ(machine.apt_calls(), "");
}

}  // namespace

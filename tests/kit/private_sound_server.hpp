#pragma once
// A PulseAudio daemon of the test's own (own runtime folder, one null output), so that nothing of
// the machine's sound is touched or heard, and the programs that play into it.
#include <cstdint>
#include <memory>
#include <string>

#include "tests/kit/temp_dir.hpp"

namespace halvo::testkit {

// A shell command line in its own process group, ended with the group.
class Program {
public:
    explicit Program(const std::string& command);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    std::uint32_t pid() const { return std::uint32_t(pid_); }

private:
    int pid_ = -1;
};

// Raw 48 kHz stereo s16 from standard input into the sound server, in small blocks.
inline constexpr const char* kPlaySound = "pacat --raw --format=s16le --rate=48000 --channels=2 --latency-msec=20";

class PrivateSoundServer {
public:
    // Sets PULSE_SERVER for this process (and the programs it starts) while it lives.
    PrivateSoundServer();
    ~PrivateSoundServer();
    bool ready() const { return ready_; }
    // PULSE_SERVER's value for it.
    const std::string& address() const { return address_; }
    // Whether a program named `name` plays into the server now.
    static bool playing(const std::string& name);
    // Waits (generously) until it does.
    static bool wait_playing(const std::string& name);

private:
    TempDir dir_;
    std::string address_;
    std::unique_ptr<Program> daemon_;
    bool ready_ = false;
};

// Whether pulseaudio and its command-line tools are installed.
bool sound_tools_available();

}  // namespace halvo::testkit

// Records with the built-in engine for scripts/bench-capture and prints what it did, one
// "name: value" per line.
// Usage: halvo-bench-capture <window id> <monitor or "-"> <width> <height> <fps> <bitrate> <seconds> <file> [sound]
// With "sound", the whole system's sound is recorded too.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "record/builtin/capture_engine.hpp"

using namespace halvo;

// Makes one timed capture: the arguments become a request, the engine starts, and the length is
// counted from the first frame before the stop. Figures go to standard output and errors to
// standard error; the exit code is 2 for bad usage, 1 when the start or the stop fails.
int main(int argc, char** argv) {
    if (argc != 9 && !(argc == 10 && std::string(argv[9]) == "sound")) {
        std::fprintf(stderr, "usage: %s window monitor|- width height fps bitrate seconds file [sound]\n", argv[0]);
        return 2;
    }
    record::builtin::CaptureRequest request;
    // Base 0 takes the id in decimal or in hexadecimal with its prefix: 0x10 and 16 name the same
    // window.
    request.game_window = std::strtoull(argv[1], nullptr, 0);
    if (std::string(argv[2]) != "-") request.monitor = argv[2];
    request.width = std::uint32_t(std::atoi(argv[3]));
    request.height = std::uint32_t(std::atoi(argv[4]));
    request.fps = std::uint32_t(std::atoi(argv[5]));
    request.bitrate = std::uint32_t(std::atoll(argv[6]));
    const double seconds = std::atof(argv[7]);
    request.path = argv[8];
    if (argc == 10) request.audio = platform::SoundSource{platform::SoundSource::Kind::whole_system, 0};

    auto started = record::builtin::start_builtin_capture(request);
    if (auto* e = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "start: %s\n", e->c_str());
        return 1;
    }
    // Bound by reference: the capture stays inside `started`, which must outlive the stop below.
    auto& [capture, label] = std::get<record::builtin::StartedCapture>(started);
    while (!capture.shared->first_frame->get()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto first = *capture.shared->first_frame->get();
    // Counting from the first frame keeps the engine's start-up time out of the requested length.
    std::this_thread::sleep_until(first + std::chrono::duration<double>(seconds));
    const auto stopped = record::builtin::stop_builtin_capture(capture);
    // Read once the stop has returned, so the figure includes the time the stop took.
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    if (auto* e = std::get_if<std::string>(&stopped)) {
        std::fprintf(stderr, "stop: %s\n", e->c_str());
        return 1;
    }
    std::printf("engine: %s\nrecorded: %.3f\nframes: %llu\n", label.c_str(), recorded,
                static_cast<unsigned long long>(capture.shared->frames.load()));
    return 0;
}

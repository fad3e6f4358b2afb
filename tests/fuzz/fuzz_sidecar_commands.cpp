// The sidecar's standard input: the bytes split into lines by the reader thread, and each line
// read as a command (and a command read is written back out).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "common/sidecar_protocol.hpp"
#include "sidecar/command_channel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int fds[2];
    // Without a pipe there is nothing to read from, so the input is skipped; this run then tests
    // no command.
    if (::pipe(fds) != 0) return 0;
    // A pipe holds a bounded amount, so an input larger than that would block a write made before
    // the reading starts. Closing the write end is what gives the reader its end of input.
    std::thread writer([&] {
        for (std::size_t done = 0; done < bytes.size();) {
            const auto n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    halvo::sidecar::CommandChannel channel;
    halvo::sidecar::read_command_lines(fds[0], channel);
    writer.join();
    ::close(fds[0]);
    // By now the input has been read to its end, so a wait of zero milliseconds is enough. Results
    // other than a line, and blank lines, are passed over until the channel reports closed or
    // timeout.
    for (std::string line;;) {
        const auto got = channel.receive(line, std::chrono::milliseconds(0));
        if (got == halvo::sidecar::CommandChannel::Wait::closed || got == halvo::sidecar::CommandChannel::Wait::timeout)
            break;
        if (got != halvo::sidecar::CommandChannel::Wait::line || halvo::common::is_blank_command_line(line)) continue;
        const auto reading = halvo::common::read_command(line);
        if (const auto* command = std::get_if<halvo::common::Command>(&reading))
            (void)halvo::common::read_command(halvo::common::write_command(*command));
    }
    return 0;
}

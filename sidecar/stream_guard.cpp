#include "sidecar/stream_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace halvo::sidecar {

namespace {

// Enough for bursts of libobs start-up logging; beyond it text is dropped.
constexpr std::size_t kQueueLimit = 1 << 20;

struct ErrQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    std::size_t bytes = 0;
    bool writing = false;
};

// Never destroyed: detached threads use it until the process ends.
ErrQueue& queue() {
    static auto* q = new ErrQueue;
    return *q;
}

int g_stdout = STDOUT_FILENO;
int g_stderr = STDERR_FILENO;

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void writer_loop() {
    auto& q = queue();
    for (;;) {
        std::string chunk;
        {
            std::unique_lock lock(q.mutex);
            q.writing = false;
            q.changed.notify_all();
            q.changed.wait(lock, [&] { return !q.chunks.empty(); });
            chunk = std::move(q.chunks.front());
            q.chunks.pop_front();
            q.bytes -= chunk.size();
            q.writing = true;
        }
        write_all(g_stderr, chunk.data(), chunk.size());  // a failed write loses the text, nothing more
    }
}

void pipe_reader_loop(int fd) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        relay_stderr_line(std::string(buffer, static_cast<std::size_t>(n)));
    }
}

}  // namespace

void guard_standard_streams() {
    int fds[2];
    int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (out < 0 || err < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
        // Without the guard the streams are used as they are.
        std::thread(writer_loop).detach();
        return;
    }
    g_stdout = out;
    g_stderr = err;
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    std::thread(writer_loop).detach();
    std::thread(pipe_reader_loop, fds[0]).detach();
}

void relay_stderr_line(std::string line) {
    if (line.empty()) return;
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.bytes + line.size() > kQueueLimit) return;
    q.bytes += line.size();
    q.chunks.push_back(std::move(line));
    q.changed.notify_all();
}

void drain_stderr(int milliseconds) {
    auto& q = queue();
    std::unique_lock lock(q.mutex);
    q.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [&] { return q.chunks.empty() && !q.writing; });
}

bool write_stdout(const std::string& text) { return write_all(g_stdout, text.data(), text.size()); }

}  // namespace halvo::sidecar

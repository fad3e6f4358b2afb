#include "sidecar/stream_guard.hpp"
#include "common/signal_stack.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
// Read end of the pipe behind descriptors 1 and 2; -1 without the guard.
int g_pipe = -1;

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

// Call with the queue's lock held.
void queue_locked(ErrQueue& q, std::string text) {
    if (text.empty() || q.bytes + text.size() > kQueueLimit) return;
    q.bytes += text.size();
    q.chunks.push_back(std::move(text));
    q.changed.notify_all();
}

// True when no text waits in the pipe; call with the queue's lock held.
bool pipe_empty() {
    int waiting = 0;
    return g_pipe < 0 || ::ioctl(g_pipe, FIONREAD, &waiting) != 0 || waiting == 0;
}

// Text is taken from the pipe only under the queue's lock, so a drain never sees it in neither
// place: written by the library just before the exit, it still reaches standard error.
void pipe_reader_loop(int fd) {
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        auto& q = queue();
        std::lock_guard lock(q.mutex);
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        queue_locked(q, std::string(buffer, static_cast<std::size_t>(n)));
    }
}

}  // namespace

void guard_standard_streams() {
    int fds[2];
    int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (out < 0 || err < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
        // Without the guard the streams are used as they are.
        common::start_thread(writer_loop).detach();
        return;
    }
    g_stdout = out;
    g_stderr = err;
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    g_pipe = fds[0];
    common::start_thread(writer_loop).detach();
    common::start_thread([fd = fds[0]] { pipe_reader_loop(fd); }).detach();
}

void relay_stderr_line(std::string line) {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    queue_locked(q, std::move(line));
}

void drain_stderr(int milliseconds) {
    auto& q = queue();
    std::unique_lock lock(q.mutex);
    q.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [&] { return q.chunks.empty() && !q.writing && pipe_empty(); });
}

bool write_stdout(const std::string& text) { return write_all(g_stdout, text.data(), text.size()); }

}  // namespace halvo::sidecar

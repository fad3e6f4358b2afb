/*
 * Starts Xvfb in a child and learns its display number through a pipe. The constructor blocks
 * until the server has written a line or closed its end; a start that gives no number is ended
 * with kill().
 */
#include "tests/kit/private_x_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvo::testkit {

PrivateXServer::PrivateXServer(const std::string& screen) {
    int display_pipe[2];
    if (::pipe(display_pipe) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(display_pipe[0]);
        const auto fd = std::to_string(display_pipe[1]);
        // The server picks a free display number itself and tells it on the pipe.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(display_pipe[1]);
    // The parent's write end is closed by now, so a child that exits without a number gives end of
    // file here instead of an endless wait.
    std::string number;
    if (pid_ > 0)
        for (char c; ::read(display_pipe[0], &c, 1) == 1 && c != '\n';) number.push_back(c);
    ::close(display_pipe[0]);
    if (!number.empty()) display_ = ":" + number;
    else kill();
}

PrivateXServer::~PrivateXServer() { kill(); }

void PrivateXServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace halvo::testkit

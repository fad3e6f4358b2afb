/*
 * Forks a child that becomes picom with its output discarded, and ends it with SIGTERM and a
 * blocking wait, so that no zombie stays behind.
 */
#include "tests/kit/picom.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace halvo::testkit {

bool picom_installed() { return std::system("command -v picom >/dev/null") == 0; }

Picom::Picom() {
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("picom", "picom", "--config", "/dev/null", "--backend", "xrender", static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

Picom::~Picom() { stop(); }

void Picom::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second stop(), such as the destructor's after an explicit call, return at once.
    pid_ = -1;
}

}  // namespace halvo::testkit

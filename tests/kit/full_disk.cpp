/*
 * Forks a child that runs the callback under a file size limit and reports its result through the
 * exit status, so memory the callback changes stays unchanged in the parent.
 */
#include "tests/kit/full_disk.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace halvo::testkit {

bool on_a_full_disk(std::size_t bytes, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child killed by a signal gives false too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace halvo::testkit

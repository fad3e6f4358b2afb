#pragma once
// An X server of a test's own (Xvfb), which the test may end under what it runs: the end of the
// display under a recording. Killed at the end of the test if still running.
#include <sys/types.h>

#include <string>

namespace halvo::testkit {

class PrivateXServer {
public:
    // `screen` as Xvfb takes it ("640x360x24"). Without Xvfb, or when it gives no display,
    // `display()` is empty.
    explicit PrivateXServer(const std::string& screen);
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }
    // Ends the server at once (SIGKILL), as a crash or a forced logout does, and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace halvo::testkit

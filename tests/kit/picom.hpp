#pragma once
// The compositing manager the display tests start on the display they run on (picom, its xrender
// backend, no configuration), ended at the end of the test.
#include <sys/types.h>

namespace halvo::testkit {

// Whether picom is installed.
bool picom_installed();

class Picom {
public:
    // Started on $DISPLAY; it takes the screen's compositing selection a moment later.
    Picom();
    Picom(const Picom&) = delete;
    Picom& operator=(const Picom&) = delete;
    ~Picom();

    bool started() const { return pid_ > 0; }
    // Ends it (SIGTERM: it gives the screen back) and waits for it.
    void stop();

private:
    pid_t pid_ = -1;
};

}  // namespace halvo::testkit

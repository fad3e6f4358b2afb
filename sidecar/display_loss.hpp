#pragma once
// The end of the X server under a recording (the user logs out, the server dies). Xlib ends the
// process at the first request that fails on a connection, and the exit handlers then run while
// libobs's threads still draw and encode: the sidecar died of SIGSEGV, saying nothing. Instead the
// outputs stop at once and the sidecar says why, then ends without waiting for threads that may
// be stuck inside Xlib for good.
#include <functional>
#include <memory>
#include <string_view>

#include "sidecar/recording.hpp"

namespace halvo::sidecar {

inline constexpr std::string_view kDisplayLost = "serveur X perdu : enregistrement arrêté";
// Exit code after the display server went away.
inline constexpr int kExitDisplayLost = 4;

// From now on, when a connection to the display breaks (other than those our own capture threads
// keep through the loss), `lost` runs once and the thread that saw the loss waits for the end of
// the process, which the command loop brings. `libobs_display` is the connection handed to libobs.
void watch_display_loss(void* libobs_display, std::function<void()> lost);

// Stops the recording's outputs at once (libobs's muxer finishes the file with what it has; it is
// fragmented, so playable to its last fragment), then sends `error` and `finished` with the
// reason. Nothing is released: that would wait for the threads the loss stopped.
void stop_without_display(std::unique_ptr<RecordingSession> session);

}  // namespace halvo::sidecar

#pragma once
// The two long-lived overlay threads: the control thread (a pass every 50 ms; without a game
// window a look at the desktop every 250 ms, or at a command) and the scoreboard
// watcher it starts (every 4 ms during a live game, asleep until one is shown otherwise).
#include <memory>
#include <stop_token>

#include "shell/app.hpp"

namespace halvo::overlay {

// Runs until the process ends (or `stop` is requested); returns at once without an `overlay`
// window. With a stoppable token the watcher is stopped and joined before returning.
void run_overlay_control(shell::App& app, std::stop_token stop = {});

void watch_scoreboard(shell::App& app, std::shared_ptr<shell::Window> overlay, std::shared_ptr<shell::Window> sheet,
                      std::stop_token stop = {});

}  // namespace halvo::overlay

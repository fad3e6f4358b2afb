#pragma once
// Background processing for the calling thread: the lowest CPU priority and the idle I/O class,
// so that cutting clips never takes time or disk from the game.

namespace halvo::platform {

// Refusals are ignored: the thread then goes on at its normal priority.
void enter_background_mode();

}  // namespace halvo::platform

#pragma once
// GTK may only be touched from the thread that runs its loop; these carry work there.
#include <functional>

namespace halvo::platform {

// Called once by the thread that will run the GTK loop.
void mark_gtk_main_thread();
bool on_gtk_main_thread();
// Queues fn on the loop, never running it inline.
void post_to_gtk_main(std::function<void()> fn);
// Runs fn on the loop's thread and waits for it (inline when already there).
void call_on_gtk_main(const std::function<void()>& fn);

}  // namespace halvo::platform

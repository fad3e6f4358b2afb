/*
 * Carries work from any thread onto the GTK loop as idle sources. The loop's thread is known only
 * by the id stored when it marks itself; until then the stored id matches no running thread, so
 * every caller counts as foreign.
 */
#include "platform/gtk/gtk_main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <future>
#include <thread>

namespace halvo::platform {

namespace {
std::atomic<std::thread::id> g_main_thread{};
}  // namespace

void mark_gtk_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_gtk_main_thread() { return std::this_thread::get_id() == g_main_thread.load(); }

void post_to_gtk_main(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void call_on_gtk_main(const std::function<void()>& fn) {
    // Queuing and then waiting on the loop's own thread would block the very loop that has to run
    // the job.
    if (on_gtk_main_thread()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    post_to_gtk_main([&fn, &done] {
        fn();
        done.set_value();
    });
    finished.wait();
}

}  // namespace halvo::platform

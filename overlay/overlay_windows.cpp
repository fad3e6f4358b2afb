/*
 * Creates the overlay and sheet windows, both hidden, then starts the control thread.
 * start_overlay_with reads the marker file once and uses the answer for both windows;
 * set_overlay_in_captures changes only the file, so a running program keeps its choice. The setup
 * goes in order through the overlay window, its capture exclusion and click-through, the sheet
 * window and the thread. A window that cannot be created ends it with a log line and no thread.
 */
#include "overlay/overlay_windows.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "core/log.hpp"
#include "overlay/control_thread.hpp"
#include "platform/screen_grab.hpp"

namespace halvo::overlay {

namespace {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// Writes "1" into a new file; the system's error text on failure.
std::optional<std::string> write_marker(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return ec.message();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return os_error(errno);
    const bool written = ::write(fd, "1", 1) == 1;
    // Saved before close, which may overwrite errno. A failed write is reported first, and close's
    // own error only when the write succeeded.
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written) return os_error(write_errno);
    if (!closed) return os_error(errno);
    return std::nullopt;
}

}  // namespace

shell::WindowSpec overlay_window_spec() {
    shell::WindowSpec s;
    s.label = "overlay";
    s.page = "/overlay.html";
    s.title = "HALVO overlay";
    s.width = 960;
    s.height = 540;
    s.visible = false;
    s.decorations = false;
    s.transparent = true;
    s.always_on_top = true;
    s.skip_taskbar = true;
    // Not resizable by the user (no decorations), but the control thread resizes it with the game:
    // on X a fixed-size window carries min = max size hints that hold it at its old size.
    s.resizable = true;
    s.focus = false;
    s.tool_window = true;
    return s;
}

shell::WindowSpec sheet_window_spec() {
    // Starts from the overlay's settings, so a change to overlay_window_spec reaches the sheet too
    // unless it is overridden here. Both windows load the same page and differ by label.
    shell::WindowSpec s = overlay_window_spec();
    s.label = "sheet";
    s.title = "HALVO fiche";
    s.width = 1560;
    s.height = 800;
    s.transparent = false;
    s.background_rgb = 0x222a35;
    return s;
}

std::optional<std::filesystem::path> captures_marker_path(shell::App& app) {
    const auto dir = app.local_data_dir();
    if (!dir) return std::nullopt;
    return *dir / kCapturesMarker;
}

bool captures_marker_exists(shell::App& app) {
    const auto path = captures_marker_path(app);
    if (!path) return false;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink at the path counts as present.
    return std::filesystem::exists(std::filesystem::symlink_status(*path, ec)) && !ec;
}

void set_overlay_in_captures(shell::App& app, bool value) {
    const auto path = captures_marker_path(app);
    if (!path) return;
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(*path, ec));
    std::optional<std::string> error;
    if (!present && value) {
        error = write_marker(*path);
    } else if (present && !value) {
        // Only a file is removed: a folder at that path was not made by us.
        if (::unlink(path->c_str()) != 0) error = os_error(errno);
    } else {
        // The marker is already in the wanted state: nothing is touched and nothing is logged.
        return;
    }
    if (error) {
        core::write_log("WARN", fmt::format("overlays dans les captures : {}", *error));
    } else {
        core::write_log("INFO", fmt::format("overlays dans les captures : {} (au prochain lancement)", value));
    }
}

void set_click_through(shell::Window& window, bool on) {
    if (on) {
        // The empty list and nullopt are opposites here: a region without any rectangle takes the
        // pointer nowhere, while nullopt removes the limit and the whole window takes it.
        window.set_input_region(std::vector<shell::Rect>{});
    } else {
        window.set_input_region(std::nullopt);
    }
}

void start_overlay(shell::App& app) {
    start_overlay_with(app, [](std::function<void()> body) {
        common::start_thread(std::move(body)).detach();
    });
}

void start_overlay_with(shell::App& app, const ThreadStarter& start_thread) {
    const bool in_captures = captures_marker_exists(app);
    core::write_log("INFO", fmt::format("overlays exclus des captures : {}", !in_captures));

    std::string error;
    auto overlay = app.create_window(overlay_window_spec(), &error);
    if (!overlay) {
        core::write_log("ERREUR", fmt::format("fenêtre des overlays : {}", error));
        return;
    }
    if (const auto handle = overlay->native_handle()) {
        // Done while the window is still hidden. A window without a native handle skips this step
        // and the setup goes on.
        if (!in_captures) platform::exclude_from_screen_capture(handle);
    }
    // Only the overlay is made click-through here; the sheet keeps the input region it was created
    // with.
    set_click_through(*overlay, true);

    auto sheet = app.create_window(sheet_window_spec(), &error);
    if (!sheet) {
        core::write_log("ERREUR", fmt::format("fenêtre des overlays : {}", error));
        return;
    }
    if (const auto handle = sheet->native_handle()) {
        if (!in_captures) platform::exclude_from_screen_capture(handle);
    }

    try {
        // app is captured by reference and start_overlay detaches the thread, so app must outlive
        // run_overlay_control.
        start_thread([&app] { run_overlay_control(app); });
    } catch (const std::system_error&) {
        // Without its control thread the overlay would never show: the program stops, and the
        // crash hook logs why.
        try {
            // Thrown and caught at once so that this error, not the system_error, is the current
            // exception when std::terminate runs; a terminate handler can read it with
            // std::current_exception.
            throw std::runtime_error("failed to spawn thread");
        } catch (...) {
            std::terminate();
        }
    }
}

}  // namespace halvo::overlay

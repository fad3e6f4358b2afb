#pragma once
// Pictures of the game for the built-in recording engine: the game window itself, or the monitor
// that shows it, grabbed on demand over the source's own display connection.
//
// X11 cannot keep our overlays out of a screen capture, so the game's own pixels are read
// (XComposite) wherever the game is in the picture: a window capture is made only of them, and a
// monitor capture has them pasted over the screen at the game's place.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace halvo::platform {

// Top-down rows of 4 bytes per pixel: blue, green, red, alpha (or unused).
struct BgraView {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // bytes from one row to the next
};

struct CaptureFrame {
    std::int64_t time = 0;  // monotonic, 100 ns units; stamped by whoever schedules the grabs
    BgraView picture;       // valid until the next grab
};

struct CaptureItem {
    enum class Kind { window, monitor };
    Kind kind = Kind::window;
    // The game window. Window capture: its own client area at its own size, without the frame a
    // window manager puts around it. Monitor capture: whose own pixels are put in place (0: the
    // screen alone).
    std::uint64_t window = 0;
    std::string monitor;  // monitor capture: the monitor's output name
};

enum class GrabOutcome {
    frame,    // a picture was grabbed
    nothing,  // no picture this time: the window is unmapped, iconified or off the screen
    closed,   // the window was destroyed or the monitor removed: no picture will come again
};

// One capture item on its own display connection. Used by one thread only, the one that opened it.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Grabs the item now (no cursor, no border). The picture's size follows the item's.
    // Leaves frame.time alone.
    virtual GrabOutcome grab(CaptureFrame& frame) = 0;
};

// "fenêtre introuvable", "écran introuvable" or "pas d'affichage" when the item cannot be captured.
std::variant<std::unique_ptr<FrameSource>, std::string> open_frame_source(const CaptureItem& item);

}  // namespace halvo::platform

#pragma once
// The mouse pointer's position on the screen, in physical pixels.
#include <cstdint>
#include <memory>
#include <optional>

namespace halvo::platform {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// nullopt when the position cannot be read. Uses the calling thread's connection.
std::optional<ScreenPoint> cursor_position();

// Tells when the pointer moves, from the server's reports, so that a thread following the pointer
// asks for its place only after it has moved. A connection of its own; one thread at a time.
class PointerWatch {
public:
    virtual ~PointerWatch() = default;
    // Whether the pointer moved since the last call, reading only what the server has sent
    // already. nullopt once the display is gone.
    virtual std::optional<bool> take() = 0;
    // Becomes readable when the server reports a move.
    virtual int descriptor() const = 0;
};

// nullptr without a display, or where the server does not report moves (the caller then asks for
// the pointer at its own pace).
std::unique_ptr<PointerWatch> watch_pointer();

}  // namespace halvo::platform

#pragma once
// Which keys are held right now, named by Windows virtual-key codes (the codes the pages store
// for the overlay key): VK_TAB 0x09, VK_SHIFT 0x10, VK_CONTROL 0x11, VK_MENU 0x12, 'X' 0x58, ...
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

namespace halvo::platform {

inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;

class KeyStates {
public:
    bool down(std::uint32_t vk) const { return vk < 256 && bits_.test(vk); }
    void set(std::uint32_t vk, bool is_down = true) {
        if (vk < 256) bits_.set(vk, is_down);
    }

private:
    std::bitset<256> bits_;
};

// One sample of the whole keyboard and the mouse buttons; nullopt without a display.
// Uses the calling thread's connection.
std::optional<KeyStates> sample_keys();
// The keyboard alone, for a caller that never looks at the mouse buttons: one round trip fewer.
std::optional<KeyStates> sample_keyboard();

// Follows the keyboard from the presses and releases the server reports as they happen, so that
// a thread watching a key asks the server nothing and can sleep until a key moves. Each watch has
// a connection of its own; use one from one thread at a time.
class KeyWatch {
public:
    virtual ~KeyWatch() = default;
    // The keys held now, reading only what the server has already sent. A key pressed since the
    // last call counts as held in this answer even when it was let go already, and so do the keys
    // held with it, so that a quick tap or chord between two calls is not lost. A key pressed
    // again after the last answer counted it is first answered up. nullopt once the display is gone.
    virtual std::optional<KeyStates> take() = 0;
    // False when the last answer counted a key as held that was let go already, or kept reports for
    // the next: the caller asks again soon.
    virtual bool settled() const = 0;
    // Becomes readable when the server reports a key; -1 when the keyboard is read by asking the
    // server at each call instead (no extension to report keys): the caller then keeps a short pace.
    virtual int descriptor() const = 0;
};

// nullptr without a display.
std::unique_ptr<KeyWatch> watch_keyboard();

}  // namespace halvo::platform

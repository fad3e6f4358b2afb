#pragma once
// Which keys are held right now, named by Windows virtual-key codes (the codes the pages store
// for the overlay key): VK_TAB 0x09, VK_SHIFT 0x10, VK_CONTROL 0x11, VK_MENU 0x12, 'X' 0x58, ...
#include <bitset>
#include <cstdint>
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

}  // namespace halvo::platform

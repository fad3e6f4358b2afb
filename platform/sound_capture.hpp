#pragma once
// Sound for the built-in recording engine, from the sound server (PulseAudio).
//
// Whole-system sound is the default output's monitor. The game's sound is only what the game's
// own process tree plays: each of its playback streams is recorded on its own and the streams are
// mixed, including streams the game opens later. There is no fall-back from one to the other.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvo::platform {

// What either recording engine logs when the sound cannot be captured; the recording goes on.
inline constexpr std::string_view kSoundUnavailable = "enregistrement : son indisponible ({})";

struct SoundSource {
    enum class Kind { game_process, whole_system };
    Kind kind = Kind::whole_system;
    std::uint32_t process_id = 0;  // game_process: the game's process
};

// s16le, 2 interleaved channels, 48,000 sample frames per second.
inline constexpr std::uint32_t kSoundRate = 48'000;
inline constexpr std::uint32_t kSoundChannels = 2;

class SoundCapture {
public:
    virtual ~SoundCapture() = default;
    // Waits at most `wait` for sound and appends what came to `out` (holes as zeros); nothing
    // appended is no error (nothing plays, or the game has no stream yet). An error text when
    // the capture broke.
    virtual std::optional<std::string> read(std::vector<std::uint8_t>& out, std::chrono::milliseconds wait) = 0;
};

// Connects to the sound server (never starting one) and begins recording; an error text when
// that fails.
std::variant<std::unique_ptr<SoundCapture>, std::string> open_sound_capture(const SoundSource& source);

// Whether `pid` is `ancestor` or one of its descendants, following parent_of (0 when unknown).
bool in_process_tree(std::uint32_t pid, std::uint32_t ancestor, const std::function<std::uint32_t(std::uint32_t)>& parent_of);

}  // namespace halvo::platform

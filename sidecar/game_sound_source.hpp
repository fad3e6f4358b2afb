#pragma once
// The recording's sound as a libobs source of our own, fed by the platform capture the built-in
// engine uses: the game's process tree alone (its later streams included), or the whole system's
// output.
#include <memory>
#include <string>
#include <variant>

#include "common/sidecar_protocol.hpp"
#include "platform/sound_capture.hpp"
#include "sidecar/obs_api.hpp"

namespace halvo::sidecar {

inline constexpr const char* kGameSoundId = "halvo_game_sound";

// The sound capture a start asks for, begun now; why not when it cannot be.
std::variant<std::unique_ptr<platform::SoundCapture>, std::string> open_recording_sound(const common::AudioChoice& audio);

// Registers the source type with libobs (once per process).
void register_game_sound();

// Hands a capture to the next sound source of ours that libobs creates, while it lives: create
// the source with the handover in scope. The source plays the capture into the recording until it
// is released; a capture that breaks later is logged and leaves silence.
class SoundHandover {
public:
    explicit SoundHandover(std::unique_ptr<platform::SoundCapture> capture);
    ~SoundHandover();
    SoundHandover(const SoundHandover&) = delete;
    SoundHandover& operator=(const SoundHandover&) = delete;
};

}  // namespace halvo::sidecar

#pragma once
// Marked game events and the recording clock that places them in a recording.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace halvo::record::state {

enum class EventKind : std::uint8_t {
    kill = 0,       // the local player killed a champion
    death = 1,      // the local player was killed by a champion
    assist = 2,     // the local player assisted a kill
    objective = 3,  // an epic monster taken by the player's team, or a structure destroyed with the player's part
    manual = 4,     // the player asked for a highlight (Ctrl+Shift+H)
};

// "kill", "death", "assist", "objective", "manual".
std::string_view event_kind_name(EventKind kind);
std::optional<EventKind> event_kind_from_name(std::string_view name);

struct EventMark {
    EventKind kind = EventKind::kill;
    std::optional<double> gameTime;  // seconds of game clock; none when no game time was read
    bool operator==(const EventMark&) const = default;
};

// A mark with its place on the recording clock, in seconds.
struct RecordedMark {
    EventMark mark;
    double t = 0.0;
    bool operator==(const RecordedMark&) const = default;
};

// The instant the engine delivered its first picture (the built-in engine's first captured frame,
// the sidecar's `started` event). Written by the engine's thread, read by the recorder.
class RecordingStart {
public:
    using Instant = std::chrono::steady_clock::time_point;
    void set(Instant instant);
    std::optional<Instant> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<Instant> instant_;
};

// Seconds from start to now; none while there is no start.
std::optional<double> clock_seconds(std::optional<RecordingStart::Instant> start, RecordingStart::Instant now);

}  // namespace halvo::record::state

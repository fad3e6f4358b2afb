/*
 * Turns mark kinds into names and back through a single table, and measures the recording clock
 * from a start instant that is written and read under a lock.
 */
#include "record/state/event_marks.hpp"

#include <array>
#include <utility>

namespace halvo::record::state {

namespace {
constexpr std::array<std::pair<EventKind, std::string_view>, 5> kKindNames{{
    {EventKind::kill, "kill"},
    {EventKind::death, "death"},
    {EventKind::assist, "assist"},
    {EventKind::objective, "objective"},
    {EventKind::manual, "manual"},
}};
}  // namespace

std::string_view event_kind_name(EventKind kind) {
    for (const auto& [k, name] : kKindNames) {
        if (k == kind) return name;
    }
    // Reached only by a value outside the table, such as a number cast to the enum.
    return "manual";
}

std::optional<EventKind> event_kind_from_name(std::string_view name) {
    for (const auto& [k, n] : kKindNames) {
        if (n == name) return k;
    }
    return std::nullopt;
}

void RecordingStart::set(Instant instant) {
    std::lock_guard lock(mutex_);
    instant_ = instant;
}

std::optional<RecordingStart::Instant> RecordingStart::get() const {
    std::lock_guard lock(mutex_);
    return instant_;
}

std::optional<double> clock_seconds(std::optional<RecordingStart::Instant> start, RecordingStart::Instant now) {
    if (!start) return std::nullopt;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *start);
    // A gap of 1,500,000,000 ns gives 1.5; a `now` earlier than the start gives a negative number,
    // not none.
    return static_cast<double>(elapsed.count()) / 1e9;
}

}  // namespace halvo::record::state

/*
 * Places events on the recording's clock and grows clip windows around them. A manual mark enters
 * through add_manual_mark, which adds the game time when the offset is known, then goes through
 * add_event_mark like other marks. That keeps the mark and, while live windows grow, merges it
 * into a window or opens one. The start instant is guarded by a mutex; the recording's lists are
 * changed here without a lock.
 */
#include "record/event_marks.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "record/active_recording.hpp"

namespace halvo::record {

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
    // A kind missing from the table reads as manual, whereas an unknown name gives none in the
    // other direction.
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
    return static_cast<double>(elapsed.count()) / 1e9;
}

std::optional<double> recording_clock(const ActiveRecording& recording) {
    if (!recording.start) return std::nullopt;
    return clock_seconds(recording.start->get(), std::chrono::steady_clock::now());
}

void add_event_mark(ActiveRecording& recording, const EventMark& mark, double t) {
    recording.marks.push_back({mark, t});
    if (grows_live_windows(recording)) {
        const bool manual = mark.kind == EventKind::manual;
        const double end = t + (manual ? kManualAfter : recording.after);
        // Clamped to the start of the file: a mark at t = 4 with 10 s before it starts at 0, not
        // -6.
        const double start = std::max(t - (manual ? recording.manual_before : recording.before), 0.0);
        auto grow = [&](ClipWindow& w) {
            // A mark with a shorter tail must not pull the end back; the window's start stays as
            // it was.
            w.end = std::max(end, w.end);
            w.marks.push_back(mark);
        };
        if (!recording.windows.empty()) {
            // Only the newest open window can take the mark: older ones end earlier still.
            if (ClipWindow& last = recording.windows.back(); joins_window(last, start, end)) {
                grow(last);
            } else if (end - start >= kMinClipLength) {
                recording.windows.push_back({{mark}, start, end, false});
            }
        } else if (recording.reopenable && joins_window(*recording.reopenable, start, end)) {
            // Moving out leaves the optional engaged, so the reset is what stops the same window
            // from being reopened twice.
            ClipWindow reopened = std::move(*recording.reopenable);
            recording.reopenable.reset();
            grow(reopened);
            // Tells start_clip that this save takes the place of the last clip.
            reopened.replaces = true;
            recording.windows.push_back(std::move(reopened));
        } else if (end - start >= kMinClipLength) {
            recording.windows.push_back({{mark}, start, end, false});
        }
    }
    // Set even when no window grew, since the mark itself was added.
    recording.summary_dirty = true;
}

bool add_manual_mark(ActiveRecording& recording, std::optional<double> clock) {
    if (!clock) return false;
    std::optional<double> game_time;
    if (recording.game_time_offset) game_time = *clock + *recording.game_time_offset;
    add_event_mark(recording, EventMark{EventKind::manual, game_time}, *clock);
    return true;
}

}  // namespace halvo::record

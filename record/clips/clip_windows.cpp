/*
 * Turns timed event marks into stretches worth saving, by two routes sharing one joining rule.
 * Planning sorts a finished file's marks and builds its windows in one pass. Live recording feeds
 * marks in one at a time, growing the newest open window, while ready windows are taken off the
 * front; the last one taken stays reopenable, so a late mark can still extend it.
 */
#include "record/clips/clip_windows.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "record/state/active_recording.hpp"

namespace halvo::record::clips {

using namespace state;

// The length test measures from the window's own start. With w at 10..20, a stretch 22..33 joins
// (23 s in all), but one ending at 41 does not, as 31 s exceeds the maximum.
bool joins_window(const ClipWindow& w, double start, double end) {
    return start <= w.end + kMergeGap && std::max(end, w.end) - w.start <= kMaxMergedLength;
}

std::vector<ClipWindow> clip_windows(std::vector<ClipWindow> windows, double limit) {
    std::vector<ClipWindow> kept;
    kept.reserve(windows.size());
    for (auto& w : windows) {
        if (!std::isnan(limit) && limit < w.end) w.end = limit;
        if (w.end - w.start < kMinClipLength) continue;
        kept.push_back(std::move(w));
    }
    return kept;
}

std::vector<ClipWindow> plan_clip_windows(std::vector<RecordedMark> marks, double length, const ClipMargins& margins) {
    // Joining looks only at the last window, so marks must be in time order; the stable sort keeps
    // marks of equal time in recorded order.
    std::stable_sort(marks.begin(), marks.end(), [](const RecordedMark& a, const RecordedMark& b) {
        return std::is_lt(std::strong_order(a.t, b.t));
    });
    std::vector<ClipWindow> planned;
    for (const auto& [mark, t] : marks) {
        const bool manual = mark.kind == EventKind::manual;
        const double start = std::max(t - (manual ? margins.manual_before : margins.before), 0.0);
        const double end = std::min(t + (manual ? kManualAfter : margins.after), length);
        if (!planned.empty() && joins_window(planned.back(), start, end)) {
            planned.back().end = std::max(end, planned.back().end);
            planned.back().marks.push_back(mark);
        } else {
            // Even a short window is made here: a later mark may still grow it past the minimum.
            planned.push_back({{mark}, start, end, false});
        }
    }
    std::erase_if(planned, [](const ClipWindow& w) { return w.end - w.start < kMinClipLength; });
    return planned;
}

std::vector<ClipWindow> take_ready_windows(ActiveRecording& recording, double t) {
    auto& open = recording.windows;
    // Stops at the first window not yet due, so a window ending at 20 is taken from clock 20.5 on.
    const auto ready_end = std::find_if(open.begin(), open.end(), [t](const ClipWindow& w) { return !(w.end + kSaveDelay <= t); });
    std::vector<ClipWindow> taken(std::make_move_iterator(open.begin()), std::make_move_iterator(ready_end));
    open.erase(open.begin(), ready_end);
    // Copied, since the caller gets the original; when nothing is taken, the earlier reopenable
    // window stays.
    if (!taken.empty()) recording.reopenable = taken.back();
    return taken;
}

void add_event_mark(ActiveRecording& recording, const EventMark& mark, double t) {
    recording.marks.push_back({mark, t});
    if (grows_live_windows(recording)) {
        const bool manual = mark.kind == EventKind::manual;
        const double end = t + (manual ? kManualAfter : recording.after);
        const double start = std::max(t - (manual ? recording.manual_before : recording.before), 0.0);
        auto grow = [&](ClipWindow& w) {
            w.end = std::max(end, w.end);
            w.marks.push_back(mark);
        };
        if (!recording.windows.empty()) {
            // Only the newest open window can take the mark: older ones end earlier still.
            if (ClipWindow& last = recording.windows.back(); joins_window(last, start, end)) {
                grow(last);
            } else if (end - start >= kMinClipLength) {
                // Unlike in planning, a too-short stretch opens no window here, though its mark is
                // already recorded above.
                recording.windows.push_back({{mark}, start, end, false});
            }
        } else if (recording.reopenable && joins_window(*recording.reopenable, start, end)) {
            ClipWindow reopened = std::move(*recording.reopenable);
            // Cleared because the window is open again and must not be reopened a second time.
            recording.reopenable.reset();
            grow(reopened);
            reopened.replaces = true;
            recording.windows.push_back(std::move(reopened));
        } else if (end - start >= kMinClipLength) {
            recording.windows.push_back({{mark}, start, end, false});
        }
    }
    recording.summary_dirty = true;
}

bool add_manual_mark(ActiveRecording& recording, std::optional<double> clock) {
    if (!clock) return false;
    std::optional<double> game_time;
    // Without a known offset the mark is still made, with an empty game time.
    if (recording.game_time_offset) game_time = *clock + *recording.game_time_offset;
    add_event_mark(recording, EventMark{EventKind::manual, game_time}, *clock);
    return true;
}

}  // namespace halvo::record::clips

#pragma once
// Clip windows: the stretches of a recording kept as highlight clips, and the rules that grow
// them from event marks.
#include <vector>

#include "record/state/clip_window.hpp"
#include "record/state/event_marks.hpp"

namespace halvo::record::state {
struct ActiveRecording;
}

namespace halvo::record::clips {

// A manual mark keeps one second after the keypress: the player presses after the moment.
inline constexpr double kManualAfter = 1.0;
// A mark this close after a window's end joins it rather than making a clip of its own.
inline constexpr double kMergeGap = 2.0;
// Merging never grows a window beyond this length, so a long fight does not become one long clip.
inline constexpr double kMaxMergedLength = 30.0;
// Shorter windows are not worth a clip.
inline constexpr double kMinClipLength = 3.0;
// A window is saved once the clock passes its end by this much, so the replay buffer holds its tail.
inline constexpr double kSaveDelay = 0.5;

struct ClipMargins {
    double before = 8.0;
    double after = 3.0;
    double manual_before = 30.0;
};

// Whether a new stretch start..end joins window w.
bool joins_window(const state::ClipWindow& w, double start, double end);

// Cuts each window's end to limit (a limit that is not a number cuts nothing) and drops those
// that become shorter than the minimum.
std::vector<state::ClipWindow> clip_windows(std::vector<state::ClipWindow> windows, double limit);

// Plans the clips of a whole file of length length from all its recorded marks.
std::vector<state::ClipWindow> plan_clip_windows(std::vector<state::RecordedMark> marks, double length,
                                                 const ClipMargins& margins);

// Takes out the leading open windows whose save time has come at clock t, in order; the last one
// taken becomes the recording's reopenable window.
std::vector<state::ClipWindow> take_ready_windows(state::ActiveRecording& recording, double t);

// Records a mark at recording time t and, while a sidecar keeps a replay buffer, grows the open
// clip windows with it.
void add_event_mark(state::ActiveRecording& recording, const state::EventMark& mark, double t);

// The player's highlight shortcut: a manual mark at clock t, its game time taken from the known
// offset. Before the first picture (no clock) nothing happens; returns whether a mark was made.
bool add_manual_mark(state::ActiveRecording& recording, std::optional<double> clock);

}  // namespace halvo::record::clips

/*
 * Runs one recording child process from launch to exit. Two detached threads read its output
 * pipes: standard output becomes JSON events, which update the shared status, are logged, and go
 * through a channel only when a wait may want them, while standard error only feeds the log and
 * the time of last contact. The caller's side writes commands and consumes the channel, so a start
 * goes launch, `ready`, `start` command, `started`, and a stop goes drain, `stop` command,
 * `finished`, closed input, exit. The status and the closed flag are held by shared pointers
 * because the reader threads may outlive the session.
 */
#include "record/sidecar/sidecar_client.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "common/signal_stack.hpp"
#include "common/utf8.hpp"
#include "core/log.hpp"
#include "platform/program_launch.hpp"

namespace halvo::record::sidecar {

namespace fs = std::filesystem;
using common::json;
using namespace sidecar_client_text;

namespace {

// Compared whole with the `error` message, so the sidecar must send exactly these shared protocol
// texts. Any other wording makes wait_started return the error, and start_sidecar then kills the
// process.
constexpr std::string_view kWarnGoesOnMuted[] = {common::sidecar_text::kGameSoundUnavailable,
                                                 common::sidecar_text::kAacUnavailable};
// libobs messages that every run prints and that say nothing about our recording.
constexpr std::string_view kStderrNoise[] = {"graphics-hook", "get-graphics-offsets", "CreateProcessW failed: 87",
                                             "Could not create cache directory",
                                             "Hardware-Accelerated GPU Scheduling"};
constexpr std::size_t kReadBuffer = 8 * 1024;
// Events are a few hundred bytes; a longer line is not one of them and is skipped whole, so a
// runaway child cannot make us hold its output in memory.
constexpr std::size_t kMaxLineBytes = 1 << 20;
// The events a wait may take; the others are logged when read and then dropped, since they only
// pile up between two commands.
constexpr std::string_view kAwaitedEvents[] = {"ready", "started", "saved", "finished", "error"};
// A wait takes its answer within a few events; a queue this long means events nobody reads.
constexpr std::size_t kMaxQueuedEvents = 1000;

// Lines of a pipe: the line end ("\n" or "\r\n") removed, bytes that are not UTF-8 replaced.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // Returns a finished line as soon as one is buffered and reads the pipe only when none is, so
    // one read that brings three lines serves three calls. After the end of the stream, an
    // unterminated last line is still given once, then nothing. Blocks while the pipe is open and
    // silent.
    std::optional<std::string> next() {
        for (;;) {
            if (auto line = take_line()) return line;
            if (ended_) {
                // The tail of an overlong line is not a line of its own: what is left of it at the
                // end of the stream is dropped, not returned as an event cut in half.
                if (pending_.empty() || overlong_) return std::nullopt;
                std::string last = std::move(pending_);
                pending_.clear();
                return finish(std::move(last));
            }
            std::array<char, kReadBuffer> buffer;
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            // A signal that interrupts the read is not the end of the pipe. Other read errors are
            // treated like the end of the stream, so what is already buffered is still handed out.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            pending_.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }

private:
    std::optional<std::string> take_line() {
        const auto at = pending_.find('\n', scanned_);
        if (at == std::string::npos) {
            // Remembers how far the search went: after 8192 bytes without a line end, the next
            // search begins at byte 8192. Searching from the start after every read would make a
            // long line cost quadratic time. Must go back to 0 whenever pending_ loses its front.
            scanned_ = pending_.size();
            if (pending_.size() > kMaxLineBytes) {
                // Drops what was gathered but remembers that the line goes on. The bytes up to the
                // next line end still belong to it, and a 3 MiB line may pass here more than once
                // before that end comes.
                overlong_ = true;
                pending_.clear();
                scanned_ = 0;
            }
            return std::nullopt;
        }
        std::string line = pending_.substr(0, at);
        pending_.erase(0, at + 1);
        scanned_ = 0;
        // This line end closes the overlong line, so the piece before it is thrown away and the
        // search resumes right after it. The flag is cleared first, so the call goes no deeper
        // than one level.
        if (overlong_) {
            overlong_ = false;
            return take_line();
        }
        return finish(std::move(line));
    }
    static std::string finish(std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return common::utf8_lossy(line);
    }

    // Borrowed: the thread body that made the reader owns the descriptor and must keep it open as
    // long as it calls next().
    int fd_;
    std::string pending_;
    std::size_t scanned_ = 0;
    bool ended_ = false;
    bool overlong_ = false;
};

// A missing key, a value that is not a string and an object that is not one all give the fallback,
// so a malformed event cannot throw in a reader thread. A string that is present but empty is
// returned as it is.
std::string text_or(const json& object, const char* key, std::string_view fallback) {
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
}

std::string event_name(const json& value) { return value.is_object() ? text_or(value, "event", "") : std::string(); }

// A count from the sidecar's statistics: a non-negative JSON integer, else 0.
std::uint64_t count_or_zero(const json& stats, const char* key) {
    if (!stats.is_object()) return 0;
    const auto it = stats.find(key);
    if (it == stats.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::uint64_t>();
    return 0;
}

// The shortest plain decimal that reads back as the same value; "12" rather than "12.0".
std::string shortest_decimal(double value) {
    // Fixed notation writes small and large values out in full: the largest double has 309 digits
    // before the point, and the smallest ones need a little over 320 characters. 400 leaves room
    // for both.
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer.data(), result.ptr);
}

// Unlike count_or_zero, keeps fractions and negative values, for display only: 16.25 gives
// "16.25", -3 gives "-3", and a string or a missing key gives "0".
std::string number_or_zero(const json& stats, const char* key) {
    if (stats.is_object()) {
        const auto it = stats.find(key);
        if (it != stats.end() && it->is_number()) {
            if (it->is_number_float()) return shortest_decimal(it->get<double>());
            if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
            return std::to_string(it->get<std::int64_t>());
        }
    }
    return "0";
}

// Called from both reader threads, hence an atomic tick count instead of a time point. heard_at
// turns it back; before the first line it gives the clock's epoch.
void note_heard(SidecarStatus& status) {
    status.last_heard.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::chrono::steady_clock::time_point heard_at(const SidecarStatus& status) {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(status.last_heard.load()));
}

// A code of 0.0, "0" or null does not count as zero, so the reader marks a `finished` carrying one
// of these as failed.
bool is_integer_zero(const json& value) {
    return (value.is_number_integer() || value.is_number_unsigned()) && value.get<std::int64_t>() == 0;
}

// The second a `replay` event says the new replay buffer holds the recording from; 0 when not told.
double replay_from(const json& event) {
    // A negative second is raised to 0 and a non-finite one is read as not told, so the status
    // always holds a usable start for the replay buffer.
    const auto it = event.find("from");
    if (it == event.end() || !it->is_number() || !std::isfinite(it->get<double>())) return 0.0;
    return std::max(it->get<double>(), 0.0);
}

// Runs on the standard output reader for every parsed event, whether or not it is queued
// afterwards. Names without a branch here leave no trace in the log.
void log_event(const json& value) {
    const auto name = event_name(value);
    if (name == "finished") {
        core::write_log("INFO", finished_log_line(value));
    } else if (name == "source") {
        core::write_log("WARN", fmt::format("moteur OBS : {}, passage à la source {}", text_or(value, "reason", "image noire"),
                                            text_or(value, "source", "?")));
    } else if (name == "black") {
        core::write_log("WARN", fmt::format("moteur OBS : {}", text_or(value, "message", "image noire")));
    } else if (name == "replay") {
        const auto why = text_or(value, "error", "");
        const auto code = value.find("code");
        const auto told_code = code != value.end() && code->is_number_integer() ? code->get<std::int64_t>() : 0;
        const auto running = value.find("running");
        // Only a boolean true counts as restarted. A `replay` event with the field missing or of
        // another type is logged as not restarted.
        if (running != value.end() && running->is_boolean() && running->get<bool>())
            core::write_log("WARN", fmt::format(fmt::runtime(sidecar_client_text::kReplayRestarted), told_code,
                                                why.empty() ? "" : " : " + why, replay_from(value)));
        else
            core::write_log("WARN", fmt::format(fmt::runtime(sidecar_client_text::kReplayNotRestarted), told_code,
                                                why.empty() ? "" : " : " + why));
    }
}

bool awaited(std::string_view name) {
    for (auto event : kAwaitedEvents)
        if (name == event) return true;
    return false;
}

bool goes_on_muted(std::string_view message) {
    for (auto text : kWarnGoesOnMuted)
        if (message == text) return true;
    return false;
}

// The wait of start_sidecar for `started`: the two "start goes on without sound" errors are
// logged and the wait goes on (on Linux every start with the game's sound sends one).
std::variant<json, std::string> wait_started(SidecarEvents& events, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Each new wait gets only what is left of the one deadline, so the tolerated errors cannot
        // lengthen the start: with 20 s in all and such an error after 3 s, the next wait lasts at
        // most 17 s. Once nothing is left, a wait of 0 ms returns the silence text.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto result = wait_sidecar_event(events, "started", std::max(left, std::chrono::milliseconds(0)));
        if (auto* message = std::get_if<std::string>(&result); message && goes_on_muted(*message)) {
            core::write_log("WARN", fmt::format(fmt::runtime(kEngineSays), *message));
            continue;
        }
        return result;
    }
}

// The wait for `finished` after `stop`. A stopping sidecar sends nothing until then, but libobs
// logs as each output ends, and a starved one takes far longer than its own 20 s per output: the
// wait goes on while any line comes within the sidecar's own bound on a stop, and is given up
// after `finished` of silence, a line past that bound counting as none. The `error`s
// read meanwhile go to `told` (a failed stop is told so before its `finished`), except the stop's
// own refusal, which ends the wait: no `finished` follows it.
std::variant<json, std::string> wait_finished(SidecarSession& session, const LateSaved& late_saved,
                                              std::vector<std::string>& told) {
    using clock = std::chrono::steady_clock;
    const auto asked = clock::now();
    auto& events = session.event_receiver;
    for (;;) {
        // With both bounds at 45 s: no line at all gives up 45 s after `stop`; a last line at 30 s
        // gives up at 75 s; a line at 60 s counts as one at 45 s, so 90 s is the latest end. A
        // line from before `stop` changes nothing, since the later of the two times is taken.
        const auto heard = std::min(heard_at(*session.status), asked + session.deadlines.stop_heard);
        const auto until = std::max(asked, heard) + session.deadlines.finished;
        if (clock::now() >= until) return fmt::format(fmt::runtime(kSilent), "finished");
        auto received = events.receive_until(until);
        // Not yet a failure: a line on standard error moves the time of last contact without
        // putting an event in the channel. The limit is worked out again, and the check above
        // decides.
        if (std::holds_alternative<common::ReceiveTimedOut>(received)) continue;
        if (std::holds_alternative<common::ChannelClosed>(received)) return std::string(kStopped);
        auto& value = std::get<json>(received);
        const auto event = event_name(value);
        if (event == "finished") return std::move(value);
        if (event == "saved" && late_saved) {
            late_saved(std::move(value));
        } else if (event == "error") {
            auto message = text_or(value, "message", kError);
            if (message == common::sidecar_text::kNotRecording) return message;
            told.push_back(std::move(message));
        }
    }
}

}  // namespace

// The colon separates the parts of the "title:class:exe" text, so one left inside a title would
// shift the parts after it: "Game: Part 2" becomes "Game#3A Part 2". To be applied to each part
// before joining, never to the joined text.
std::string escape_window_part(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ':') out += "#3A";
        else out += c;
    }
    return out;
}

common::StartCommand start_command(const SidecarStartPlan& plan) {
    common::StartCommand c;
    const auto text = [](const fs::path& p) { return common::utf8_lossy(p.string()); };
    // Without a replay folder the mode is "file", whatever keep_full says. With one, keep_full
    // chooses between "both" and "replay". In "replay" mode there is no whole file, so the path
    // sent is the replay folder itself.
    c.mode = !plan.replay_dir ? "file" : plan.keep_full ? "both" : "replay";
    c.path = c.mode == "replay" ? text(*plan.replay_dir) : text(plan.output_path);
    if (plan.replay_dir) c.replay_dir = text(*plan.replay_dir);
    if (plan.monitor) c.source = common::MonitorSource{*plan.monitor, std::nullopt, plan.window_spec};
    else c.source = common::WindowSource{plan.window_spec};
    c.base_width = plan.base_width;
    c.base_height = plan.base_height;
    c.width = plan.width;
    c.height = plan.height;
    c.fps = plan.fps;
    // The plan counts bits and the command kilobits: 6000000 becomes 6000. The division drops the
    // remainder, so a plan below 1000 bits would send 0.
    c.bitrate = plan.bitrate / 1000;
    switch (plan.audio) {
        case SidecarAudio::none: c.audio = common::NoAudio{}; break;
        case SidecarAudio::whole_system: c.audio = common::DesktopAudio{}; break;
        case SidecarAudio::game_process: c.audio = common::ProcessAudio{plan.window_spec}; break;
    }
    c.replay_seconds = plan.replay_seconds;
    c.replay_max_mb = plan.replay_max_mb;
    return c;
}

std::optional<std::string> send_sidecar_line(const platform::UniqueFd& stdin_pipe, const common::Command& command) {
    // After stop_sidecar has closed the input, a late command gets the system's bad descriptor
    // text instead of a write attempt.
    if (!stdin_pipe) return platform::os_error_text(EBADF);
    if (auto error = platform::write_all(stdin_pipe.get(), common::write_command(command) + "\n"))
        return platform::os_error_text(*error);
    return std::nullopt;
}

std::variant<json, std::string> wait_sidecar_event(SidecarEvents& events, std::string_view name,
                                                   std::chrono::milliseconds timeout, const LateSaved& late_saved) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<json> kept;
    // Every way out of the wait passes here, so a `finished` met on the way is handed back even on
    // a timeout or an error. It is held aside until then: put back at once, it would be received
    // again by this same loop.
    const auto done = [&](std::variant<json, std::string> result) {
        events.put_back(kept);
        return result;
    };
    for (;;) {
        // Checked on every pass, not only when nothing comes: a stream of unrelated events would
        // otherwise keep the wait going past its deadline. With a timeout of 0, even events
        // already queued are left unread.
        if (std::chrono::steady_clock::now() >= deadline) return done(fmt::format(fmt::runtime(kSilent), name));
        auto received = events.receive_until(deadline);
        if (std::holds_alternative<common::ReceiveTimedOut>(received))
            return done(fmt::format(fmt::runtime(kSilent), name));
        if (std::holds_alternative<common::ChannelClosed>(received)) return done(std::string(kStopped));
        auto& value = std::get<json>(received);
        const auto event = event_name(value);
        if (event == "error") return done(text_or(value, "message", kError));
        if (event == name) return done(std::move(value));
        if (event == "finished") kept.push_back(std::move(value));
        else if (event == "saved" && late_saved) late_saved(std::move(value));
    }
}

void drain_sidecar_events(SidecarEvents& events, const LateSaved& late_saved) {
    std::vector<json> kept;
    while (auto value = events.try_receive()) {
        const auto event = event_name(*value);
        if (event == "error") core::write_log("WARN", fmt::format(fmt::runtime(kEngineSays), text_or(*value, "message", kError)));
        else if (event == "finished") kept.push_back(std::move(*value));
        else if (event == "saved" && late_saved) late_saved(std::move(*value));
    }
    // Only after the queue is empty: a `finished` put back inside the loop would be taken out
    // again without end.
    events.put_back(kept);
}

void read_sidecar_stdout(platform::UniqueFd pipe, common::ChannelSender<json> sender,
                         std::shared_ptr<SidecarStatus> status, std::shared_ptr<std::atomic<bool>> stdout_closed) {
    LineReader reader(pipe.get());
    bool dropping = false;
    while (auto line = reader.next()) {
        // Before parsing, so a line that is not JSON still proves that the sidecar is alive.
        note_heard(*status);
        auto value = common::parse_json(*line);
        if (!value) continue;
        const auto name = event_name(*value);
        if (name == "started") {
            // The status is updated before the event is sent on. Whoever receives `started`
            // therefore finds the recording clock set, and whoever receives `finished` finds the
            // failed flag already decided.
            status->started_at->set(std::chrono::steady_clock::now());
        } else if (name == "finished") {
            const auto code = value->find("code");
            if (code == value->end() || !is_integer_zero(*code)) status->failed.store(true);
        } else if (name == "replay") {
            status->replay_from.store(replay_from(*value));
        } else if (name == "stats") {
            // The frames are stored before the count goes up, so a thread that sees a new count
            // does not pair it with the frames of the statistics before.
            status->frames_encoded.store(count_or_zero(*value, "encoded"));
            status->stats_read.fetch_add(1);
        }
        log_event(*value);
        if (!awaited(name)) continue;
        // The newest events are dropped here, after they were logged and the status updated, so
        // only the waits miss them. The warning is written once per reader, since dropping is not
        // reset when the queue shrinks.
        if (sender.queued() >= kMaxQueuedEvents) {
            if (!dropping) core::write_log("WARN", fmt::format(fmt::runtime(kEventsDropped), kMaxQueuedEvents));
            dropping = true;
            continue;
        }
        if (!sender.send(std::move(*value))) break;
    }
    pipe.reset();
    // The flag is set before the channel closes: a wait that ends because the channel closed is
    // then sure to see sidecar_output_ended answer true.
    stdout_closed->store(true);
    sender.close();
}

void read_sidecar_stderr(platform::UniqueFd pipe, std::shared_ptr<SidecarStatus> status) {
    LineReader reader(pipe.get());
    while (auto line = reader.next()) {
        // Lines kept out of the log count as contact too, and wait_finished relies on this while
        // the outputs end. Reading every line also keeps the pipe from filling up and blocking the
        // child.
        note_heard(*status);
        if (auto message = stderr_log_message(*line)) core::write_log("WARN", *message);
    }
}

std::string finished_log_line(const json& event) {
    static const json none;
    // The iterator is only used when the event is an object. Otherwise, or without "stats", the
    // null value stands in and the helpers fill the line with "?" and zeros.
    const auto it = event.is_object() ? event.find("stats") : event.end();
    const json& stats = event.is_object() && it != event.end() ? *it : none;
    return fmt::format("moteur OBS : source {}, {} images encodées, {} perdues, luminosité moyenne {} (noir : 16), {} s "
                       "d'image noire",
                       text_or(stats, "source", "?"), count_or_zero(stats, "encoded"), count_or_zero(stats, "dropped"),
                       number_or_zero(stats, "brightness"), number_or_zero(stats, "darkSeconds"));
}

std::optional<std::string> stderr_log_message(std::string_view line) {
    // Noise is looked for first, so a line holding one of these texts is left out even when it is
    // tagged as an error.
    for (auto noise : kStderrNoise)
        if (line.find(noise) != std::string_view::npos) return std::nullopt;
    if (line.find("[obs ERREUR]") == std::string_view::npos && line.find("[obs ATTENTION]") == std::string_view::npos)
        return std::nullopt;
    constexpr std::string_view blanks = " \t\n\v\f\r";
    // The line holds one of the two tags by now, so it has a character that is not blank and both
    // searches succeed.
    const auto first = line.find_first_not_of(blanks);
    const auto last = line.find_last_not_of(blanks);
    return fmt::format("libobs : {}", line.substr(first, last - first + 1));
}

std::variant<SidecarSession, std::string> start_sidecar(const fs::path& program, const SidecarStartPlan& plan,
                                                        const SidecarDeadlines& deadlines) {
    if (const auto parent = plan.output_path.parent_path(); !parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) return fmt::format(fmt::runtime(kFolder), platform::os_error_text(ec.value()));
    }

    auto started = platform::PipedChild::start(program);
    if (auto* error = std::get_if<int>(&started))
        return fmt::format(fmt::runtime(kLaunchFailed), platform::os_error_text(*error));

    SidecarSession session;
    session.child = std::move(std::get<platform::PipedChild>(started));
    session.stdin_pipe = session.child.take_stdin();
    session.status = std::make_shared<SidecarStatus>();
    session.stdout_closed = std::make_shared<std::atomic<bool>>(false);
    session.output_path = plan.output_path;
    session.replay_dir = plan.replay_dir;
    session.deadlines = deadlines;
    auto [sender, receiver] = common::make_channel<json>();
    session.event_receiver = std::move(receiver);
    // Both readers start before the first wait, because the waits look only at the channel. Each
    // thread owns its pipe end and its copies of the shared pointers, and refers to nothing in the
    // session, which is moved out on return.
    common::start_thread([pipe = session.child.take_stdout(), sender = std::move(sender), status = session.status,
                          closed = session.stdout_closed]() mutable {
        read_sidecar_stdout(std::move(pipe), std::move(sender), std::move(status), std::move(closed));
    }).detach();
    common::start_thread([pipe = session.child.take_stderr(), status = session.status]() mutable {
        read_sidecar_stderr(std::move(pipe), std::move(status));
    }).detach();

    // Every failure after the launch must go through here, so that the child is ended before the
    // text is returned.
    const auto fail = [&](std::string text) -> std::variant<SidecarSession, std::string> {
        kill_sidecar(session.child);
        return text;
    };

    auto ready = wait_sidecar_event(session.event_receiver, "ready", deadlines.ready);
    if (auto* error = std::get_if<std::string>(&ready)) return fail(std::move(*error));

    const auto command = start_command(plan);
    if (send_sidecar_line(session.stdin_pipe, command)) return fail(std::string(kCommandNotSent));

    auto started_event = wait_started(session.event_receiver, deadlines.started);
    if (auto* error = std::get_if<std::string>(&started_event))
        return fail(fmt::format(fmt::runtime(kEngineSays), *error));

    const auto& r = std::get<json>(ready);
    const auto& s = std::get<json>(started_event);
    session.label = fmt::format("OBS {} · {} · {}", text_or(r, "version", "?"),
                                text_or(s, "source", plan.monitor ? "écran du jeu" : "fenêtre du jeu"),
                                text_or(s, "encoder", "?"));
    // Taken from the command actually sent, not from the plan, so these flags cannot disagree with
    // the mode the sidecar was given. replay_seconds stays 0 without a replay buffer.
    session.has_file = command.mode != "replay";
    session.has_replay = command.mode != "file";
    if (session.has_replay) session.replay_seconds = plan.replay_seconds;
    return session;
}

std::optional<std::string> stop_sidecar(SidecarSession& session, const LateSaved& late_saved) {
    std::optional<std::string> error;
    std::vector<std::string> told;
    if (session.stdin_pipe) {
        // Must come before `stop`: an `error` left over from an earlier command would otherwise be
        // taken for something the stop said. A `finished` that already came is kept, and
        // wait_finished then finds it at once.
        drain_sidecar_events(session.event_receiver, late_saved);
        // The result is not looked at: when the sidecar is gone, the wait below ends with its own
        // text as the channel closes.
        send_sidecar_line(session.stdin_pipe, common::StopCommand{});
        auto finished = wait_finished(session, late_saved, told);
        if (auto* text = std::get_if<std::string>(&finished)) {
            error = std::move(*text);
        } else if (session.has_file && session.status->failed.load()) {
            // The whole file may lack its end: the sidecar's own words say why, when it gives them.
            const auto why = text_or(std::get<json>(finished), "error", "");
            error = why.empty() ? std::string(kIncompleteFile) : why;
        }
        session.stdin_pipe.reset();
    } else {
        error = std::string(kStoppedBeforeEnd);
    }
    // Without a whole file a failed stop loses nothing kept (the saves were answered before it),
    // so it is no failure of the recording; still, what the sidecar told is not hidden.
    for (const auto& text : told)
        if (text != error) core::write_log("WARN", fmt::format(fmt::runtime(kEngineSays), text));

    const auto deadline = std::chrono::steady_clock::now() + session.deadlines.exit;
    bool running = true;
    for (;;) {
        // Polled before the deadline is looked at, so a process that already ended is noticed even
        // with a deadline of 0. Any answer but "still running" ends the wait without a kill.
        const auto state = session.child.poll();
        if (!std::holds_alternative<platform::StillRunning>(state)) {
            running = false;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(session.deadlines.exit_poll);
    }
    if (running) kill_sidecar(session.child);
    return error;
}

bool sidecar_output_ended(const SidecarSession& session) { return session.stdout_closed->load(); }

// The two flags set by the reader are asked first, as they cost no system call; the process itself
// is polled only when neither is set.
bool sidecar_ended(SidecarSession& session) {
    if (session.stdout_closed->load() || session.status->failed.load()) return true;
    return !std::holds_alternative<platform::StillRunning>(session.child.poll());
}

void kill_sidecar(platform::PipedChild& child) { child.terminate(); }

}  // namespace halvo::record::sidecar

// Sound from PulseAudio for the built-in engine. Runs its own main loop on the calling thread:
// every callback below runs inside read().
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include <fmt/format.h>

#include "platform/sound_capture.hpp"

namespace halvo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Has to equal two bytes per S16LE sample times kSoundChannels, since read() cuts its output to
// multiples of it.
constexpr std::size_t kFrameBytes = 4;
// Small fragments: the engine places each chunk by the instant it arrives.
constexpr std::uint32_t kFragmentBytes = kSoundRate / 50 * kFrameBytes;  // 20 ms
// With several game streams, what each sends within this window after the first is mixed together.
constexpr auto kMixWindow = std::chrono::milliseconds(40);
constexpr auto kConnectLimit = std::chrono::seconds(5);

// Gives 0 when the process is gone or its entry cannot be parsed, which ends the walk in
// in_process_tree. For "42 (a) b) S 7" the search from the right finds the second parenthesis, and
// the parent read is 7.
std::uint32_t parent_from_proc(std::uint32_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold spaces and parentheses; the last ')' ends it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long long ppid = 0;
    if (!(rest >> state >> ppid) || ppid < 0 || ppid > std::numeric_limits<std::uint32_t>::max()) return 0;
    return std::uint32_t(ppid);
}

std::optional<std::uint32_t> process_id_of(const pa_proplist* props) {
    const char* text = pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID);
    if (!text || !*text) return std::nullopt;
    std::uint64_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(*c - '0');
        // Checking after each digit keeps the 64-bit value far from overflowing, however long the
        // text is.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return std::uint32_t(value);
}

// Adds 16-bit little-endian samples in place, first lengthening the output with silence if it is
// shorter. Sums are clamped rather than wrapped: 30000 + 10000 becomes 32767, where wrapping would
// give -25536, a loud click.
void mix_into(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& in) {
    if (out.size() < in.size()) out.resize(in.size(), 0);
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const int a = std::int16_t(std::uint16_t(out[i] | (out[i + 1] << 8)));
        const int b = std::int16_t(std::uint16_t(in[i] | (in[i + 1] << 8)));
        const int sum = std::clamp(a + b, -32768, 32767);
        out[i] = std::uint8_t(sum & 0xff);
        out[i + 1] = std::uint8_t((sum >> 8) & 0xff);
    }
}

// Records either the default output's monitor or each playback stream of one process tree. open()
// connects and asks for the streams; from then on the PulseAudio callbacks maintain the stream
// map, fill each stream's pending bytes and note errors. They run only while iterate() turns the
// loop, so nothing needs a lock, but sound and stream changes are handled only as long as read()
// keeps being called.
class PulseCapture final : public SoundCapture {
public:
    explicit PulseCapture(SoundSource source) : source_(source) {}

    ~PulseCapture() override {
        // Streams go before the context they belong to, and the context before the loop whose API
        // it uses. drop() leaves the map entries in place, so this iteration stays valid.
        for (auto& [index, stream] : streams_) drop(stream);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }

    std::optional<std::string> open() {
        loop_ = pa_mainloop_new();
        if (!loop_) return "boucle PulseAudio indisponible";
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "HALVO");
        if (!context_) return "contexte PulseAudio indisponible";
        // NOAUTOSPAWN makes a missing server an error instead of having the client library start
        // one.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return context_error();
        const auto limit = Clock::now() + kConnectLimit;
        for (;;) {
            const auto state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) return context_error();
            if (Clock::now() >= limit) return "serveur de son muet";
            iterate(std::chrono::milliseconds(100));
        }
        // The loop above checks the state itself; from here on a lost connection is noted by the
        // callback.
        pa_context_set_state_callback(context_, &PulseCapture::on_context_state, this);
        if (source_.kind == SoundSource::Kind::whole_system) {
            if (!add_stream(PA_INVALID_INDEX)) return error_.value_or("flux de son refusé");
            return error_;
        }
        // Subscribing before asking for the list leaves no gap in which a new stream would be
        // missed. One reported both ways is added once, as on_sink_input skips known indexes.
        pa_context_set_subscribe_callback(context_, &PulseCapture::on_subscription, this);
        if (auto* op = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
            pa_operation_unref(op);
        else
            return context_error();
        if (auto* op = pa_context_get_sink_input_info_list(context_, &PulseCapture::on_sink_input, this))
            pa_operation_unref(op);
        else
            return context_error();
        // The list is answered later, during read(), so success here does not mean that a game
        // stream exists yet.
        return error_;
    }

    // Waits for the first sound, then mixes what is pending into out, starting at its first byte;
    // bytes already in out are added to, not replaced. Returning with nothing added simply means
    // that the wait ran out. After an error every call returns that same error.
    std::optional<std::string> read(std::vector<std::uint8_t>& out, std::chrono::milliseconds wait) override {
        auto deadline = Clock::now() + wait;
        bool have = false;
        while (!error_) {
            const auto now = Clock::now();
            if (!have && has_pending()) {
                have = true;
                if (streams_.size() < 2) break;
                // With two streams, a wait of 100 ms and the first sound at 10 ms, the deadline
                // moves to 50 ms. It can only move earlier, so the caller's limit still holds.
                deadline = std::min(deadline, now + kMixWindow);
            }
            if (now >= deadline) break;
            // The cast drops fractions: with 0.4 ms left it would give a zero wait and the loop
            // would spin until the deadline. The extra millisecond prevents that.
            iterate(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                    std::chrono::milliseconds(1));
        }
        if (error_) return error_;
        for (auto& [index, stream] : streams_) {
            mix_into(out, stream.pending);
            stream.pending.clear();
        }
        out.resize(out.size() / kFrameBytes * kFrameBytes);
        return std::nullopt;
    }

private:
    struct Stream {
        pa_stream* stream = nullptr;
        std::vector<std::uint8_t> pending;
    };
    // What the callbacks receive instead of a Stream pointer: they look the entry up by index,
    // since it may have been erased from the map meanwhile.
    struct StreamTag {
        PulseCapture* self;
        std::uint32_t sink_input;
    };

    void iterate(std::chrono::milliseconds limit) {
        // prepare takes microseconds, so 100 ms becomes 100000. A negative timeout would mean
        // waiting without limit, hence the floor at 0.
        if (pa_mainloop_prepare(loop_, int(std::max<std::int64_t>(limit.count(), 0) * 1000)) < 0 ||
            pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
            if (!error_) error_ = "boucle PulseAudio arrêtée";
        }
    }

    std::string context_error() const {
        return context_ ? pa_strerror(pa_context_errno(context_)) : "contexte PulseAudio indisponible";
    }

    bool has_pending() const {
        return std::any_of(streams_.begin(), streams_.end(), [](const auto& s) { return !s.second.pending.empty(); });
    }

    // One record stream: the default output's monitor, or (sink_input given) one game stream alone.
    bool add_stream(std::uint32_t sink_input) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kSoundRate, std::uint8_t(kSoundChannels)};
        pa_stream* s = pa_stream_new(context_, "HALVO", &spec, nullptr);
        if (!s) {
            error_ = context_error();
            return false;
        }
        auto* tag = new StreamTag{this, sink_input};
        // Tags are kept until the capture is destroyed, even when their stream ends, because a
        // stream's own callback may still be using its tag while removing it.
        tags_.emplace_back(tag);
        pa_stream_set_read_callback(s, &PulseCapture::on_read, tag);
        pa_stream_set_state_callback(s, &PulseCapture::on_stream_state, tag);
        pa_buffer_attr attr{};
        // The value -1 leaves the maximum buffer length to the server.
        attr.maxlength = std::uint32_t(-1);
        attr.fragsize = kFragmentBytes;
        const char* device = nullptr;
        auto flags = PA_STREAM_ADJUST_LATENCY;
        if (sink_input == PA_INVALID_INDEX) {
            device = "@DEFAULT_MONITOR@";
        } else {
            // Limits the recording to this one playback stream instead of everything its output
            // plays. DONT_MOVE keeps the server from moving the recording to another source.
            pa_stream_set_monitor_stream(s, sink_input);
            flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
        }
        if (pa_stream_connect_record(s, device, &attr, flags) < 0) {
            pa_stream_unref(s);
            // Only the whole-system stream is indispensable. A game stream may vanish before it is
            // connected, and the capture carries on without it.
            if (sink_input == PA_INVALID_INDEX) error_ = context_error();
            return false;
        }
        streams_[sink_input].stream = s;
        return true;
    }

    void drop(Stream& stream) {
        if (!stream.stream) return;
        // The callbacks are detached first, since disconnecting changes the stream's state and
        // could otherwise lead back into remove_stream for the same entry.
        pa_stream_set_read_callback(stream.stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream.stream, nullptr, nullptr);
        pa_stream_disconnect(stream.stream);
        pa_stream_unref(stream.stream);
        stream.stream = nullptr;
    }

    // Does nothing for an unknown index, so a removal event and the stream's own end may arrive in
    // either order. Sound still pending for the stream is discarded with it.
    void remove_stream(std::uint32_t sink_input) {
        const auto it = streams_.find(sink_input);
        if (it == streams_.end()) return;
        drop(it->second);
        streams_.erase(it);
    }

    static void on_context_state(pa_context* c, void* data) {
        auto* self = static_cast<PulseCapture*>(data);
        // The first error is kept, as later ones are often only its consequences.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && !self->error_)
            self->error_ = fmt::format("serveur de son : {}", pa_strerror(pa_context_errno(c)));
    }

    static void on_stream_state(pa_stream* s, void* data) {
        auto* tag = static_cast<StreamTag*>(data);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) return;
        if (tag->sink_input == PA_INVALID_INDEX) {
            if (!tag->self->error_)
                tag->self->error_ = fmt::format("flux de son : {}", pa_strerror(pa_context_errno(tag->self->context_)));
            return;
        }
        // A game stream that ended or moved to another output: it is looked at again when it changes.
        tag->self->remove_stream(tag->sink_input);
    }

    // Empties the stream's buffer. A null pointer with a size is a gap, filled with as many zero
    // bytes so that later sound keeps its place; a size of 0 means the buffer is empty and nothing
    // may be dropped. Fragments are dropped even without a map entry, or peek would return the
    // same one forever.
    static void on_read(pa_stream* s, std::size_t, void* data) {
        auto* tag = static_cast<StreamTag*>(data);
        const auto it = tag->self->streams_.find(tag->sink_input);
        const void* bytes = nullptr;
        std::size_t n = 0;
        while (pa_stream_peek(s, &bytes, &n) == 0 && n > 0) {
            if (it != tag->self->streams_.end()) {
                auto& pending = it->second.pending;
                if (bytes)
                    pending.insert(pending.end(), static_cast<const std::uint8_t*>(bytes),
                                   static_cast<const std::uint8_t*>(bytes) + n);
                else
                    pending.insert(pending.end(), n, 0);  // a hole in the stream
            }
            pa_stream_drop(s);
        }
    }

    static void on_subscription(pa_context* c, pa_subscription_event_type_t type, std::uint32_t index, void* data) {
        auto* self = static_cast<PulseCapture*>(data);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
            self->remove_stream(index);
            return;
        }
        // Both new and changed streams come through here. A change to a stream that is not
        // recorded has it examined again, which also picks up one that was removed earlier.
        if (self->streams_.count(index)) return;
        if (auto* op = pa_context_get_sink_input_info(c, index, &PulseCapture::on_sink_input, self))
            pa_operation_unref(op);
    }

    static void on_sink_input(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* self = static_cast<PulseCapture*>(data);
        // A nonzero eol marks the end of the list or a failed query and comes without a stream.
        // The index is tested again here because several queries for it may be under way at once.
        if (eol || !info || self->streams_.count(info->index)) return;
        const auto pid = process_id_of(info->proplist);
        // A stream that does not state its process id is left out, since it cannot be tied to the
        // game.
        if (!pid || !in_process_tree(*pid, self->source_.process_id, parent_from_proc)) return;
        self->add_stream(info->index);
    }

    SoundSource source_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::map<std::uint32_t, Stream> streams_;  // by sink input; PA_INVALID_INDEX: the default monitor
    std::vector<std::unique_ptr<StreamTag>> tags_;
    std::optional<std::string> error_;
};

}  // namespace

// Climbs from pid through its parents: with parents 50 to 40 to 30, process 50 is in the tree of
// 30. A process counts as its own ancestor.
bool in_process_tree(std::uint32_t pid, std::uint32_t ancestor,
                     const std::function<std::uint32_t(std::uint32_t)>& parent_of) {
    // The parent lookup gives 0 for an unknown process, which would otherwise match ancestor 0 in
    // the final comparison.
    if (ancestor == 0) return false;
    // Bounded walk: a broken parent chain must not loop.
    for (int step = 0; step < 4096 && pid > 1; ++step) {
        if (pid == ancestor) return true;
        pid = parent_of(pid);
    }
    // The loop stops before testing pid 1, so an ancestor of 1 is matched here.
    return pid == ancestor;
}

std::variant<std::unique_ptr<SoundCapture>, std::string> open_sound_capture(const SoundSource& source) {
    auto capture = std::make_unique<PulseCapture>(source);
    // On failure the partly opened capture is destroyed on return; its destructor checks each
    // handle, as some may not have been created.
    if (auto error = capture->open()) return *error;
    return std::unique_ptr<SoundCapture>(std::move(capture));
}

}  // namespace halvo::platform

/*
 * Turns video descriptions and game summaries into JSON text and back, and puts them on disk. On
 * the way out, one template per record builds either an ordered value for the file or a key-sorted
 * one for the listing, and replace_file writes the text. On the way in, the parsed value is
 * wrapped in Fields, which finds a value by its place in a list of names, and a Reader draws the
 * values out; its single ok flag decides at the end whether the record stands. Records made from
 * an ActiveRecording get missing game times by adding an offset to recording times.
 */
#include "record/library/description_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/library/video_id.hpp"
#include "record/state/active_recording.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::library {

using namespace state;

namespace {

using common::json;
using common::ordered_json;


// An absent number is written as null with its key kept; Reader::optional_number takes null and a
// missing key alike, so both come back as nullopt.
template <class J>
J optional_value(const std::optional<double>& v) {
    return v ? J(*v) : J(nullptr);
}

// Must stay in step with Reader::marks, which reads each mark back as kind, then gameTime.
template <class J>
J marks_value(const std::vector<EventMark>& marks) {
    J list = J::array();
    for (const auto& m : marks) {
        J mark = J::object();
        mark["kind"] = std::string(event_kind_name(m.kind));
        mark["gameTime"] = optional_value<J>(m.gameTime);
        list.push_back(std::move(mark));
    }
    return list;
}

// With ordered_json the order of these assignments is the key order in the file. A field left out
// here would come back from parse_meta at its default, and clip_done in late_cuts.cpp, which
// compares the description read with the one wanted, could then take a finished clip for one still
// to cut.
template <class J>
J meta_value(const Meta& m) {
    J j = J::object();
    j["kind"] = m.kind;
    j["session"] = m.session;
    j["champion"] = m.champion ? J(*m.champion) : J(nullptr);
    j["mode"] = m.mode;
    j["startedAt"] = m.startedAt;
    j["seconds"] = m.seconds;
    J kinds = J::array();
    for (const auto k : m.kinds) kinds.push_back(std::string(event_kind_name(k)));
    j["kinds"] = std::move(kinds);
    j["gameTime"] = optional_value<J>(m.gameTime);
    j["favorite"] = m.favorite;
    j["events"] = marks_value<J>(m.events);
    j["startGameTime"] = optional_value<J>(m.startGameTime);
    return j;
}

template <class J>
J summary_value(const GameSummary& s) {
    J j = J::object();
    j["session"] = s.session;
    j["champion"] = s.champion ? J(*s.champion) : J(nullptr);
    j["mode"] = s.mode;
    j["startedAt"] = s.startedAt;
    // Three numbers in the order kills, deaths, assists, or null when the score is not known;
    // Reader::kda refuses an array of another length.
    j["kda"] = s.kda ? J::array({(*s.kda)[0], (*s.kda)[1], (*s.kda)[2]}) : J(nullptr);
    j["gameLength"] = s.gameLength;
    j["events"] = marks_value<J>(s.events);
    j["live"] = s.live;
    return j;
}

// ---------------------------------------------------------------------------------------------
// Reading. A record comes as an object keyed by field name, or as an array of its fields in
// declared order (extra elements refuse it). `field(i)` is nullptr when the field is absent.

class Fields {
public:
    // A shorter array passes, its missing last fields reading as absent: a mark given as a
    // one-element array has a kind and no game time. A bare string, number or null is no record at
    // all.
    static std::optional<Fields> of(const json& value, std::initializer_list<const char*> names) {
        if (value.is_object()) return Fields(value, names);
        if (value.is_array() && value.size() <= names.size()) return Fields(value, names);
        return std::nullopt;
    }
    // The index is the place in the names given to `of`, so the same call serves both forms. For
    // an array it is checked against the array's own size, which may be less than the number of
    // names.
    const json* field(std::size_t i) const {
        if (value_->is_array()) return i < value_->size() ? &(*value_)[i] : nullptr;
        auto it = value_->find(names_[i]);
        return it == value_->end() ? nullptr : &*it;
    }

private:
    // Keeps a pointer to the value, not a copy: the parsed JSON has to outlive this object and the
    // pointers that field() returns.
    Fields(const json& value, std::initializer_list<const char*> names) : value_(&value), names_(names) {}
    const json* value_;
    std::vector<const char*> names_;
};

// Collects the fields' values; the first refusal makes the whole record unreadable.
struct Reader {
    // Once false it stays false. The methods below still return a placeholder after a refusal, so
    // a record must not be used before this has been checked.
    bool ok = true;

    bool fail() {
        ok = false;
        return false;
    }
    std::string text(const json* v) {
        if (!v || !v->is_string()) return fail(), std::string();
        return v->get<std::string>();
    }
    // Only an absent field gives the empty string; a null that is present goes to text() and
    // refuses the record.
    std::string text_or_empty(const json* v) { return v ? text(v) : std::string(); }
    std::optional<std::string> optional_text(const json* v) {
        if (!v || v->is_null()) return std::nullopt;
        return text(v);
    }
    // A number with a fraction part, even 3.0, is refused, as is one above max: a kill count of
    // 4294967296 does not fit 32 bits and refuses the summary instead of wrapping to 0.
    std::uint64_t unsigned_number(const json* v, std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
        if (v && v->is_number_unsigned() && v->get<std::uint64_t>() <= max) return v->get<std::uint64_t>();
        if (v && v->is_number_integer() && v->get<std::int64_t>() == 0) return 0;  // "-0"
        return fail(), 0;
    }
    // Whole numbers are accepted too, so a length written as 12 reads as 12.0.
    double number(const json* v) {
        if (!v || !v->is_number()) return fail(), 0.0;
        return v->get<double>();
    }
    std::optional<double> optional_number(const json* v) {
        if (!v || v->is_null()) return std::nullopt;
        return number(v);
    }
    // Absent means false, but null or a number such as 1 refuses the record.
    bool flag(const json* v) {
        if (!v) return false;
        if (!v->is_boolean()) return fail();
        return v->get<bool>();
    }
    // A missing or unknown kind refuses the whole record. The `manual` returned then is only a
    // placeholder, dropped with the rest because ok is false.
    EventKind kind(const json* v) {
        if (v && v->is_string())
            if (auto k = event_kind_from_name(v->get_ref<const std::string&>())) return *k;
        fail();
        return EventKind::manual;
    }
    std::vector<EventKind> kinds(const json* v) {
        std::vector<EventKind> out;
        if (!v) return out;
        if (!v->is_array()) return fail(), out;
        for (const auto& k : *v) out.push_back(kind(&k));
        return out;
    }
    // Absent gives an empty list, null a refusal. One unreadable mark refuses the whole record; no
    // mark is skipped quietly.
    std::vector<EventMark> marks(const json* v) {
        std::vector<EventMark> out;
        if (!v) return out;
        if (!v->is_array()) return fail(), out;
        for (const auto& m : *v) {
            const auto f = Fields::of(m, {"kind", "gameTime"});
            if (!f) return fail(), out;
            EventMark mark;
            mark.kind = kind(f->field(0));
            mark.gameTime = optional_number(f->field(1));
            out.push_back(mark);
        }
        return out;
    }
    std::optional<std::array<std::uint32_t, 3>> kda(const json* v) {
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_array() || v->size() != 3) return fail(), std::nullopt;
        std::array<std::uint32_t, 3> out{};
        for (std::size_t i = 0; i < 3; ++i)
            out[i] = static_cast<std::uint32_t>(unsigned_number(&(*v)[i], std::numeric_limits<std::uint32_t>::max()));
        return out;
    }
};

std::optional<json> parse_record_text(std::string_view text) {
    // Only white space may surround the value; the parser would pass over a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    auto value = common::parse_json(text);
    // Repeated keys are looked for in the text, since a parsed object holds each key once and can
    // no longer show them.
    if (!value || common::has_duplicate_keys(text)) return std::nullopt;
    return value;
}

}  // namespace

// For a full disk on Linux this gives "No space left on device (os error 28)".
std::string os_error_text(const std::error_code& ec) { return fmt::format("{} (os error {})", ec.message(), ec.value()); }

ordered_json meta_json(const Meta& meta) { return meta_value<ordered_json>(meta); }
ordered_json game_summary_json(const GameSummary& summary) { return summary_value<ordered_json>(summary); }
json meta_fields(const Meta& meta) { return meta_value<json>(meta); }
json game_summary_fields(const GameSummary& summary) { return summary_value<json>(summary); }

std::string meta_text(const Meta& meta) { return common::dump_json_pretty(meta_json(meta)); }
std::string game_summary_text(const GameSummary& summary) { return common::dump_json_pretty(game_summary_json(summary)); }

std::optional<Meta> parse_meta(std::string_view text) {
    const auto value = parse_record_text(text);
    if (!value) return std::nullopt;
    // The order of these names is both the array form's order and the numbering used by field()
    // below, so a new field goes at the end of the list. Kind, session, startedAt and seconds are
    // required, which makes six elements the shortest array accepted; the other fields may be
    // absent.
    const auto f = Fields::of(*value, {"kind", "session", "champion", "mode", "startedAt", "seconds", "kinds",
                                       "gameTime", "favorite", "events", "startGameTime"});
    if (!f) return std::nullopt;
    Reader r;
    Meta m;
    m.kind = r.text(f->field(0));
    m.session = r.text(f->field(1));
    m.champion = r.optional_text(f->field(2));
    m.mode = r.text_or_empty(f->field(3));
    m.startedAt = r.unsigned_number(f->field(4));
    m.seconds = r.number(f->field(5));
    m.kinds = r.kinds(f->field(6));
    m.gameTime = r.optional_number(f->field(7));
    m.favorite = r.flag(f->field(8));
    m.events = r.marks(f->field(9));
    m.startGameTime = r.optional_number(f->field(10));
    if (!r.ok) return std::nullopt;
    return m;
}

std::optional<GameSummary> parse_game_summary(std::string_view text) {
    const auto value = parse_record_text(text);
    if (!value) return std::nullopt;
    // Only session and startedAt are required here, so an array needs at least four elements.
    const auto f = Fields::of(*value, {"session", "champion", "mode", "startedAt", "kda", "gameLength", "events", "live"});
    if (!f) return std::nullopt;
    Reader r;
    GameSummary s;
    s.session = r.text(f->field(0));
    s.champion = r.optional_text(f->field(1));
    s.mode = r.text_or_empty(f->field(2));
    s.startedAt = r.unsigned_number(f->field(3));
    s.kda = r.kda(f->field(4));
    // Tested for absence first, because number() refuses a missing field; a null length still
    // refuses the summary.
    s.gameLength = f->field(5) ? r.number(f->field(5)) : 0.0;
    s.events = r.marks(f->field(6));
    s.live = r.flag(f->field(7));
    if (!r.ok) return std::nullopt;
    return s;
}

namespace {

// The first offset known, or the last when only that one is set.
std::optional<double> first_offset(const ActiveRecording& recording) {
    return recording.first_game_time_offset ? recording.first_game_time_offset : recording.game_time_offset;
}

// The game clock minus the recording clock where the video's marks were read. The game's clock
// need not keep pace with the recording's (a starved game's simulation falls behind), so the last
// offset known can be many seconds off for a clip from much earlier in the game; a mark's own game
// time and recording time hold the offset of its moment. Without such a mark (a whole recording,
// starting at 0), the first offset known.
std::optional<double> game_time_offset_of(const ActiveRecording& recording, const std::vector<EventMark>& marks,
                                          double start) {
    for (const auto& mark : marks) {
        if (!mark.gameTime) continue;
        // An equal mark recorded before the video's start belongs to an earlier moment and is
        // passed over. With a mark at game time 600 recorded at 580, the offset is 20. When no
        // recorded mark matches, the next mark of the video is tried.
        const auto recorded = std::find_if(recording.marks.begin(), recording.marks.end(),
                                           [&](const RecordedMark& r) { return r.mark == mark && r.t >= start; });
        if (recorded != recording.marks.end()) return *mark.gameTime - recorded->t;
    }
    return first_offset(recording);
}

}  // namespace

Meta meta_for_video(const ActiveRecording& recording, std::string kind, const std::vector<EventMark>& marks,
                    double offset) {
    Meta m;
    m.kind = std::move(kind);
    m.session = recording.id;
    m.champion = recording.champion;
    m.mode = recording.mode;
    m.startedAt = recording.started_at;
    // Kinds keep the marks' order and repeats, one entry per mark, while gameTime is that of the
    // first mark that has one.
    for (const auto& mark : marks) {
        m.kinds.push_back(mark.kind);
        if (!m.gameTime && mark.gameTime) m.gameTime = mark.gameTime;
    }
    m.events = marks;
    // With a game offset of 20, a clip that starts 570 s into the recording gets startGameTime
    // 590. With no offset known the field stays empty.
    if (const auto game_offset = game_time_offset_of(recording, marks, offset)) m.startGameTime = *game_offset + offset;
    return m;
}

std::filesystem::path meta_path(const std::filesystem::path& video) {
    auto path = video;
    return path.replace_extension("json");
}

std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view content, FileSync sync) {
    // A name of its own per write: a favourite and a clip finishing may rewrite the same file.
    static std::atomic<std::uint64_t> counter{0};
    auto temporary = path;
    // The suffix is added to the full path, so the temporary file lies in the same folder and the
    // rename stays within one file system, where it replaces the old file in one step.
    temporary += fmt::format(".{}-{}.tmp", ::getpid(), counter.fetch_add(1));
    // O_EXCL makes the call fail if the name is already there, a link included, so nothing
    // existing is written through or cut short.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return os_error_text(std::error_code(errno, std::generic_category()));
    int error = state::write_all(fd, content);
    // The content must reach the disk before the rename does, or a power cut could leave the final
    // name on an empty file.
    if (sync == FileSync::synced && error == 0 && ::fsync(fd) != 0) error = errno;
    // Closed whatever happened before, so the descriptor does not leak. A failure reported only at
    // close still stops the rename, and the first error is the one kept.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    // The rename is the folder's change: synced too, or a power cut may forget it.
    if (sync == FileSync::synced && error == 0) sync_folder(path.parent_path());
    // The old file at path is untouched when the write, the sync, the close or the rename failed;
    // only the temporary one is removed. The code was copied from errno earlier, so unlink cannot
    // change what is reported.
    if (error != 0) {
        ::unlink(temporary.c_str());
        return os_error_text(std::error_code(error, std::generic_category()));
    }
    return std::nullopt;
}

std::optional<std::string> write_meta(const std::filesystem::path& video, const Meta& meta) {
    if (auto error = replace_file(meta_path(video), meta_text(meta))) return "fiche : " + *error;
    return std::nullopt;
}

// finish_late_work takes a value here as the sign that a whole recording was already finished, so
// a description that does not parse counts the same as none.
std::optional<Meta> read_meta(const std::filesystem::path& video) {
    // A description holds a few marks; one far larger is not ours and is not read into memory.
    constexpr std::uintmax_t kMaxDescriptionBytes = 8 << 20;
    const auto text = read_plain_file(meta_path(video), kMaxDescriptionBytes);
    if (!text) return std::nullopt;
    return parse_meta(*text);
}

GameSummary game_summary_of(const ActiveRecording& recording, bool live) {
    GameSummary s;
    s.session = recording.id;
    s.champion = recording.champion;
    s.mode = recording.mode;
    s.startedAt = recording.started_at;
    if (recording.kda) s.kda = std::array{recording.kda->kills, recording.kda->deaths, recording.kda->assists};
    s.gameLength = recording.max_game_time;
    for (const auto& recorded : recording.marks) {
        // Works on a copy, so the recording's own marks keep their missing times. A mark at 100 s
        // with an offset of 20 gets game time 120; without an offset it stays without one.
        EventMark mark = recorded.mark;
        // Made before the first reading of the game's clock: the first offset is the nearest.
        if (const auto offset = first_offset(recording); !mark.gameTime && offset) mark.gameTime = recorded.t + *offset;
        s.events.push_back(mark);
    }
    s.live = live;
    return s;
}

void write_game_summary(ActiveRecording& recording, bool live) {
    std::optional<std::string> error;
    // The id becomes part of a file name, so it is checked before a path is built from it; a
    // refused id writes nothing.
    if (!valid_video_id(recording.id)) {
        error = std::string(kRefusedName);
    } else {
        const auto path = recording.folder / (recording.id + std::string(kSummarySuffix));
        if (auto failure = replace_file(path, game_summary_text(game_summary_of(recording, live))))
            error = "bilan : " + *failure;
    }
    if (error) core::write_log("WARN", "bilan de partie : " + *error);
    // Cleared after a failure too, so the flag alone does not bring the same failed write back;
    // the warning is what remains of it.
    recording.summary_dirty = false;
}

}  // namespace halvo::record::library

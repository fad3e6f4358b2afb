/*
 * Turns a game's cuts that are still to be made into a JSON record beside its videos, and reads
 * such a record back in a later run. Writing goes from CutsRecord::write through pending_cuts_text
 * to a file replacement; reading goes through parse_pending_cuts, where one Reading collects the
 * first refusal and a single bad value rejects the record whole. Beside the records lie empty
 * marks naming clips the player deleted, so that finishing a game does not bring them back.
 * Records and marks depend on each other: a mark is made while its game is busy or has a record,
 * and cleared once no record of that game remains. They share no memory, only the folder, so that
 * state is read from the file names at each call.
 */
#include "record/library/pending_cuts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/json.hpp"
#include "core/log.hpp"
#include "record/library/library.hpp"
#include "record/library/replay_files.hpp"
#include "record/library/video_id.hpp"
#include "record/state/library_files.hpp"

namespace halvo::record::library {

using namespace state;

namespace fs = std::filesystem;
using common::json;
using common::or_null;
using common::ordered_json;

namespace {

// No game lasts this long on the recording clock: a larger value is not ours.
constexpr double kLongestClock = 7.0 * 24 * 3600;
// A recording hands over a few dozen windows; far more is not a record of ours.
constexpr std::size_t kMostCuts = 2000;
// JSON keeps integers exact up to here.
constexpr std::uint64_t kLargestNumber = std::uint64_t(1) << 53;

// An empty optional is written as null and its key stays, because Reading::field refuses a missing
// key even for the optional values. A field added here must be read in read_cut too, and records
// written before it would then be refused.
ordered_json cut_json(const PendingCut& c) {
    ordered_json j = ordered_json::object();
    j["clip"] = or_null(c.clip);
    j["start"] = c.start;
    j["end"] = c.end;
    j["meta"] = meta_json(c.meta);
    j["replay"] = or_null(c.replay);
    j["fileEnd"] = or_null(c.file_end);
    j["cutStart"] = or_null(c.cut_start);
    j["replaces"] = c.replaces;
    j["save"] = or_null(c.save);
    j["asked"] = or_null(c.asked);
    return j;
}

// Reads one record, remembering the first refusal.
class Reading {
public:
    explicit Reading(const json& value) : value_(value) {}
    const std::optional<std::string>& error() const { return error_; }
    // Only the first reason is kept, since later ones may merely follow from it. Returning false
    // lets flag() hand the result straight back; the other readers return a default after it, so
    // reading goes on and the caller must look at error() before using any value.
    bool refuse(std::string why) {
        if (!error_) error_ = std::move(why);
        return false;
    }

    // The pointer leads into the parsed document and lives no longer than it. Null comes back only
    // after a refusal, while a key holding JSON null gives a valid pointer; the optional readers
    // rely on that difference.
    const json* field(const json& object, const char* key) {
        if (!object.is_object()) return refuse("pas un objet"), nullptr;
        const auto it = object.find(key);
        if (it == object.end()) return refuse(fmt::format("« {} » absent", key)), nullptr;
        return &*it;
    }
    std::string text(const json& object, const char* key) {
        const auto* v = field(object, key);
        if (!v) return {};
        if (!v->is_string()) return refuse(fmt::format("« {} » n'est pas un texte", key)), std::string();
        return v->get<std::string>();
    }
    // A null value means none, but an absent key is refused by field(), as it is for the required
    // values.
    std::optional<std::string> optional_text(const json& object, const char* key) {
        const auto* v = field(object, key);
        if (!v || v->is_null()) return std::nullopt;
        return text(object, key);
    }
    bool flag(const json& object, const char* key) {
        const auto* v = field(object, key);
        if (!v) return false;
        if (!v->is_boolean()) return refuse(fmt::format("« {} » n'est pas un booléen", key));
        return v->get<bool>();
    }
    // A finite number within [0, most].
    double number(const json& object, const char* key, double most = kLongestClock) {
        const auto* v = field(object, key);
        if (!v) return 0.0;
        // The type is tested first, so that the conversion to double only ever sees a number. Both
        // ends are allowed: 0 and `most` itself pass.
        if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0.0 || v->get<double>() > most)
            return refuse(fmt::format("« {} » hors limites", key)), 0.0;
        return v->get<double>();
    }
    std::optional<double> optional_number(const json& object, const char* key) {
        const auto* v = field(object, key);
        if (!v || v->is_null()) return std::nullopt;
        return number(object, key);
    }
    std::uint64_t count(const json& object, const char* key, std::uint64_t most = kLargestNumber) {
        const auto* v = field(object, key);
        if (!v) return 0;
        // Only a non-negative integer passes: -1 and 2.0 are both refused, not converted.
        if (!v->is_number_unsigned() || v->get<std::uint64_t>() > most)
            return refuse(fmt::format("« {} » hors limites", key)), 0;
        return v->get<std::uint64_t>();
    }
    std::optional<std::uint64_t> optional_count(const json& object, const char* key) {
        const auto* v = field(object, key);
        if (!v || v->is_null()) return std::nullopt;
        return count(object, key);
    }
    std::optional<Meta> meta(const json& object, const char* key) {
        const auto* v = field(object, key);
        if (!v) return std::nullopt;
        // The value goes back to text so that parse_meta applies the same checks here as to any
        // other description it is given.
        auto meta = parse_meta(common::dump_json(*v));
        if (!meta) refuse(fmt::format("« {} » n'est pas une fiche", key));
        return meta;
    }

private:
    const json& value_;
    std::optional<std::string> error_;
};

bool clip_of_session(std::string_view clip, std::string_view session) {
    // At least one character must follow "_clip". For the session "HALVO_A" (7 characters),
    // "HALVO_A_clip01" has 14, more than 12, and passes; "HALVO_A_clip" has exactly 12 and does
    // not. What follows need not be digits here.
    return valid_video_id(clip) && clip.size() > session.size() + 5 && clip.starts_with(session) &&
           clip.substr(session.size(), 5) == "_clip";
}

std::optional<PendingCut> read_cut(Reading& r, const json& j, const std::string& session) {
    PendingCut c;
    c.clip = r.optional_text(j, "clip");
    c.start = r.number(j, "start");
    c.end = r.number(j, "end");
    auto meta = r.meta(j, "meta");
    c.replay = r.optional_text(j, "replay");
    c.file_end = r.optional_number(j, "fileEnd");
    c.cut_start = r.optional_number(j, "cutStart");
    c.replaces = r.flag(j, "replaces");
    c.save = r.optional_count(j, "save");
    c.asked = r.optional_count(j, "asked");
    // This must stay before the dereference below: meta is empty only when a refusal was recorded,
    // so passing here proves that it holds a value.
    if (r.error()) return std::nullopt;
    c.meta = std::move(*meta);
    // Strict, so a cut from 3.0 to 3.0 is refused as empty as well as one that runs backwards.
    if (!(c.start < c.end)) return r.refuse("moment vide"), std::nullopt;
    if (c.meta.session != session || c.meta.kind != "clip") return r.refuse("fiche d'une autre partie"), std::nullopt;
    if (c.clip && !clip_of_session(*c.clip, session)) return r.refuse("clip hors de la partie : " + *c.clip), std::nullopt;
    if (c.replay && !replay_file_name(*c.replay)) return r.refuse("fichier de replay refusé : " + *c.replay), std::nullopt;
    // A cut taken from a replay file needs both the clip's name and the file's end. The next check
    // likewise ties a save to when it was asked for and to a file end.
    if (c.replay && (!c.clip || !c.file_end)) return r.refuse("clip d'un replay incomplet"), std::nullopt;
    if (c.save && (!c.asked || !c.file_end)) return r.refuse("sauvegarde incomplète"), std::nullopt;
    return c;
}

}  // namespace

// The keys keep the order of insertion, so equal cuts give equal text; CutsRecord::write compares
// texts to skip a needless write.
std::string pending_cuts_text(const PendingCuts& cuts) {
    ordered_json j = ordered_json::object();
    j["session"] = cuts.session;
    j["wholeFile"] = or_null(cuts.whole_file);
    j["nextClip"] = cuts.next_clip;
    j["whole"] = meta_json(cuts.whole);
    ordered_json list = ordered_json::array();
    for (const auto& c : cuts.cuts) list.push_back(cut_json(c));
    j["cuts"] = std::move(list);
    if (cuts.finishing) {
        ordered_json f = ordered_json::object();
        f["keepWhole"] = cuts.finishing->keep_whole;
        f["lastSeen"] = or_null(cuts.finishing->last_seen);
        f["limitBytes"] = cuts.finishing->limit_bytes;
        j["finishing"] = std::move(f);
    } else {
        j["finishing"] = nullptr;
    }
    return common::dump_json_pretty(j);
}

std::variant<PendingCuts, std::string> parse_pending_cuts(std::string_view text) {
    std::string error;
    const auto value = common::parse_json(text, &error);
    if (!value) return "JSON illisible : " + error;
    // A parsed object holds one value per key, so a duplicate would vanish unnoticed; it has to be
    // looked for in the text itself.
    if (common::has_duplicate_keys(text)) return std::string("clé en double");
    Reading r(*value);
    PendingCuts cuts;
    cuts.session = r.text(*value, "session");
    cuts.whole_file = r.optional_text(*value, "wholeFile");
    // The bound of 9999 is checked before the cast, so narrowing to 32 bits loses nothing.
    cuts.next_clip = static_cast<std::uint32_t>(r.count(*value, "nextClip", 9999));
    auto whole = r.meta(*value, "whole");
    const auto* list = r.field(*value, "cuts");
    const auto* finishing = r.field(*value, "finishing");
    // Past this point `whole` holds a value and `list` and `finishing` are not null, because each
    // failure to read them left an error.
    if (r.error()) return *r.error();
    // Only a recording of ours: a record never leads to the player's own videos.
    if (!library_video_id(cuts.session)) return "partie refusée : " + cuts.session;
    // The suffix test comes first: it guarantees at least four characters, without which size() -
    // 4 would wrap around. For the session "HALVO_A", the game test accepts "HALVO_A.mp4" and
    // "HALVO_A-2.mp4" but not "HALVO_B.mp4".
    if (cuts.whole_file && !(cuts.whole_file->ends_with(".mp4") &&
                             valid_video_id(std::string_view(*cuts.whole_file).substr(0, cuts.whole_file->size() - 4)) &&
                             recording_of_game(std::string_view(*cuts.whole_file).substr(0, cuts.whole_file->size() - 4), cuts.session)))
        return "vidéo entière refusée : " + *cuts.whole_file;
    cuts.whole = std::move(*whole);
    if (cuts.whole.session != cuts.session) return std::string("fiche d'une autre partie");
    if (!list->is_array()) return std::string("« cuts » n'est pas une liste");
    if (list->size() > kMostCuts) return fmt::format("{} moments, plus que {}", list->size(), kMostCuts);
    for (const auto& j : *list) {
        auto cut = read_cut(r, j, cuts.session);
        // read_cut returns none only after a refusal, so the error is there to read.
        if (!cut) return *r.error();
        cuts.cuts.push_back(std::move(*cut));
    }
    if (!finishing->is_null()) {
        PendingFinish f;
        f.keep_whole = r.flag(*finishing, "keepWhole");
        f.last_seen = r.optional_number(*finishing, "lastSeen");
        f.limit_bytes = r.count(*finishing, "limitBytes");
        if (r.error()) return *r.error();
        cuts.finishing = f;
    }
    return cuts;
}

fs::path pending_cuts_path(const fs::path& folder, std::string_view recording) {
    return folder / (std::string(recording) + std::string(kPendingCutsSuffix));
}

// A game may have several recordings, its session name alone or followed by "-" and something
// more. For "HALVO_A", "HALVO_A-2" matches, while "HALVO_A-" and "HALVO_A2" do not.
bool recording_of_game(std::string_view name, std::string_view session) {
    return name == session || (name.size() > session.size() + 1 && name.starts_with(session) && name[session.size()] == '-');
}

namespace {

// The game of a clip of ours, "<session>_clipNN".
std::optional<std::string_view> game_of_clip(std::string_view id) {
    // The last "_clip" is the one that counts. The result is a view into `id`, so it must not
    // outlive the text behind it.
    const auto at = id.rfind("_clip");
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const auto session = id.substr(0, at);
    if (!library_video_id(session) || !clip_of_session(id, session)) return std::nullopt;
    return session;
}

// Looks for a record of any recording of the game, not just the one named like the session. A
// folder that cannot be listed gives false.
bool has_record(const fs::path& folder, std::string_view session) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() > kPendingCutsSuffix.size() && name.ends_with(kPendingCutsSuffix) &&
            recording_of_game(std::string_view(name).substr(0, name.size() - kPendingCutsSuffix.size()), session))
            return true;
    }
    return false;
}

// The folder's deletion marks, with their game.
std::vector<std::pair<fs::path, std::string>> deleted_marks(const fs::path& folder) {
    // The marks are gathered before the callers remove any, so the folder does not change under
    // the iterator.
    std::vector<std::pair<fs::path, std::string>> marks;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() <= kDeletedClipSuffix.size() || !name.ends_with(kDeletedClipSuffix)) continue;
        // The game is copied into a string because the view points into `name`, which ends with
        // this turn of the loop.
        if (const auto game = game_of_clip(std::string_view(name).substr(0, name.size() - kDeletedClipSuffix.size())))
            marks.emplace_back(it->path(), std::string(*game));
    }
    return marks;
}

}  // namespace

// True only when this call created the mark. The caller withdraws it on that answer if the
// deletion then fails, so a mark that stood there before is left in place.
bool note_clip_deleted(const fs::path& folder, std::string_view id, const BusyGames& busy) {
    const auto session = game_of_clip(id);
    if (!session || !(busy.busy(*session) || has_record(folder, *session))) return false;
    const auto mark = folder / (std::string(id) + std::string(kDeletedClipSuffix));
    if (plain_file(mark)) return false;
    // The mark is empty because its presence says everything: clip_deleted only asks whether the
    // file exists.
    if (auto error = replace_file(mark, "", FileSync::synced)) {
        core::write_log("WARN", fmt::format("clip {} : suppression non notée pour la reprise : {}", id, *error));
        return false;
    }
    return true;
}

void withdraw_clip_deleted(const fs::path& folder, std::string_view id) {
    if (!game_of_clip(id)) return;
    remove_plain_file(folder / (std::string(id) + std::string(kDeletedClipSuffix)));
}

bool clip_deleted(const fs::path& folder, std::string_view id) {
    return plain_file(folder / (std::string(id) + std::string(kDeletedClipSuffix)));
}

void forget_deleted_clips(const fs::path& folder, std::string_view session) {
    // Another recording of the game may still be finished from its own record.
    if (has_record(folder, session)) return;
    for (const auto& [mark, game] : deleted_marks(folder))
        if (game == session) remove_plain_file(mark);
}

// The reverse of the condition under which note_clip_deleted makes a mark: with neither a busy
// session nor a record, nothing is left that could cut the clip again.
void remove_stale_deleted_clips(const fs::path& folder, const BusyGames& busy) {
    for (const auto& [mark, game] : deleted_marks(folder))
        if (!busy.busy(game) && !has_record(folder, game)) remove_plain_file(mark);
}

std::shared_ptr<CutsRecord> CutsRecord::left_by_earlier_run(fs::path path, std::string session) {
    auto record = std::make_shared<CutsRecord>(std::move(path), std::move(session));
    // The file already exists although this object never wrote it; without this the destructor
    // would leave it behind.
    record->on_disk_ = true;
    return record;
}

CutsRecord::~CutsRecord() {
    // On disk at all, and not kept: everything it named is done, or lost for good.
    if (!on_disk_ || kept_) return;
    // The record goes before the marks: forget_deleted_clips keeps them while the game has a
    // record, and would otherwise find this very one.
    remove_plain_file(path_);
    if (!session_.empty()) forget_deleted_clips(path_.parent_path(), session_);
}

void CutsRecord::write(const PendingCuts& cuts, FileSync sync) {
    auto text = pending_cuts_text(cuts);
    // `written_` changes only after a successful write, so a failed one is tried again at the next
    // call even when the cuts are the same.
    if (text == written_) return;
    if (auto error = replace_file(path_, text, sync)) {
        // The same failure in a row is logged once. A success clears last_error_, so a later
        // failure is reported again.
        if (error != last_error_) core::write_log("WARN", fmt::format("reprise {} non écrite : {}", path_.filename().string(), *error));
        last_error_ = std::move(error);
        return;
    }
    last_error_.reset();
    written_ = std::move(text);
    on_disk_ = true;
}

}  // namespace halvo::record::library

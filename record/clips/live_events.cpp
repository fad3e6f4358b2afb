#include "record/clips/live_events.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/shared_state.hpp"
#include "league/live_game.hpp"
#include "record/clips/clip_windows.hpp"

namespace halvo::record::clips {

using namespace state;

using common::json;

namespace {

constexpr std::string_view kChampionPrefix = "game_character_displayname_";
// An event this far before the first picture is not in the recording at all; closer ones are
// placed at its start.
constexpr double kEarliestMark = -1.0;

const json* member(const json& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    const auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

const json* path(const json& v, std::initializer_list<std::string_view> keys) {
    const json* at = &v;
    for (const auto key : keys) {
        at = member(*at, key);
        if (!at) return nullptr;
    }
    return at;
}

std::string text_or_empty(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_fold_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 character at s[i..]; its length in bytes, 0 when the bytes are not UTF-8.
std::size_t decode(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    out = len == 1 ? b0 : (b0 & (0x7F >> len));
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        out = (out << 6) | (b & 0x3F);
    }
    return len;
}

std::string_view trim_space(std::string_view s) {
    for (;;) {
        char32_t c = 0;
        const std::size_t len = s.empty() ? 0 : decode(s, 0, c);
        if (len == 0 || !unicode_space(c)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        char32_t c = 0;
        if (decode(s, start, c) != s.size() - start || !unicode_space(c)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// A name as names_match compares it: trimmed of white space, ASCII letters in lower case. Equal
// keys of two names, the first not empty, is names_match.
std::string name_key(std::string_view name) {
    const auto trimmed = trim_space(name);
    std::string key(trimmed.size(), '\0');
    std::transform(trimmed.begin(), trimmed.end(), key.begin(), ascii_lower);
    return key;
}

// The keys of the player's team, so that an event's names are looked up rather than compared
// with every teammate: a document holds as many players as it likes.
using TeamKeys = std::unordered_set<std::string>;

// A non-negative JSON integer, kept as its low 32 bits.
std::optional<std::uint32_t> score_value(const json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint32_t>(v->get<std::int64_t>());
    return std::nullopt;
}

std::int64_t event_id(const json* v) {
    if (!v) return -1;
    if (v->is_number_unsigned()) {
        const auto n = v->get<std::uint64_t>();
        return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? -1 : static_cast<std::int64_t>(n);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return -1;
}

bool is_epic_monster(std::string_view name) {
    return name == "DragonKill" || name == "BaronKill" || name == "HeraldKill" || name == "HordeKill" ||
           name == "AtakhanKill";
}

struct Candidate {
    std::int64_t id;
    double time;
    EventKind kind;
};

// The kind of mark an event makes for this player, when it counts and its switch is on.
std::optional<EventKind> wanted_kind(const json& event, std::string_view name, const std::string& me,
                                     const TeamKeys& teammates, const Wanted& wanted) {
    const std::string killer = text_or_empty(member(event, "KillerName"));
    const std::string victim = text_or_empty(member(event, "VictimName"));
    std::vector<std::string> assisters;
    if (const json* list = member(event, "Assisters"); list && list->is_array()) {
        for (const auto& a : *list) {
            if (a.is_string()) assisters.push_back(a.get<std::string>());
        }
    }
    const bool me_assisting =
        std::any_of(assisters.begin(), assisters.end(), [&](const std::string& a) { return names_match(a, me); });
    const bool me_killing = names_match(killer, me);
    auto is_teammate = [&](const std::string& who) { return teammates.contains(name_key(who)); };

    if (name == "ChampionKill") {
        // The first that holds decides: a kill of the player's with kills off marks nothing.
        if (me_killing) return wanted.kills ? std::optional(EventKind::kill) : std::nullopt;
        if (names_match(victim, me)) return wanted.deaths ? std::optional(EventKind::death) : std::nullopt;
        if (me_assisting) return wanted.assists ? std::optional(EventKind::assist) : std::nullopt;
        return std::nullopt;
    }
    bool counts = false;
    if (is_epic_monster(name)) {
        counts = is_teammate(killer) || std::any_of(assisters.begin(), assisters.end(), is_teammate);
    } else if (name == "TurretKilled" || name == "InhibKilled") {
        counts = me_killing || me_assisting;
    }
    if (counts && wanted.objectives) return EventKind::objective;
    return std::nullopt;
}

}  // namespace

std::optional<json> poll_live_game(shell::App& app) {
    const auto shared = app.states().get<core::Shared>();
    if (!shared || !shared->local_client) return std::nullopt;
    // The fetch blocks within the client's own time limit, so the recorder thread may wait on it
    // directly rather than through the worker pool.
    return league::fetch_all_game_data(*shared).value;
}

std::string active_player_name(const json& entry) {
    if (!entry.is_object()) return {};
    if (auto game_name = text_or_empty(member(entry, "riotIdGameName")); !game_name.empty()) return game_name;
    const std::string riot_id = text_or_empty(member(entry, "riotId"));
    if (auto name = riot_id.substr(0, riot_id.find('#')); !name.empty()) return name;
    return text_or_empty(member(entry, "summonerName"));
}

bool player_team(std::string_view team, const json& entry) {
    return !team.empty() && text_or_empty(member(entry, "team")) == team;
}

bool names_match(std::string_view a, std::string_view b) {
    if (a.empty()) return false;
    return ascii_fold_equal(trim_space(a), trim_space(b));
}

void read_live_document(ActiveRecording& recording, const LiveDocument& document, const Wanted& wanted) {
    const auto start = recording.start ? recording.start->get() : std::nullopt;
    read_live_events_at(recording, document.value, wanted, clock_seconds(start, document.fetched));
}

void read_live_events_at(ActiveRecording& recording, const json& document, const Wanted& wanted,
                         std::optional<double> clock) {
    // Before the first picture nothing is read: the same events come again with a later document.
    if (!clock) return;

    const json* active = member(document, "activePlayer");
    const std::string me = active ? active_player_name(*active) : std::string();
    const json* players = member(document, "allPlayers");
    const json* entry = nullptr;
    if (!me.empty() && players && players->is_array()) {
        for (const auto& p : *players) {
            if (ascii_fold_equal(active_player_name(p), me)) {
                entry = &p;
                break;
            }
        }
    }

    TeamKeys teammates;
    if (entry) {
        const std::string team = text_or_empty(member(*entry, "team"));
        for (const auto& p : *players) {
            // An empty name matches nobody.
            if (!player_team(team, p)) continue;
            if (const auto name = active_player_name(p); !name.empty()) teammates.insert(name_key(name));
        }
    }

    if (entry && !recording.champion) {
        const std::string raw = text_or_empty(member(*entry, "rawChampionName"));
        if (raw.starts_with(kChampionPrefix)) recording.champion = raw.substr(kChampionPrefix.size());
    }

    if (recording.mode.empty()) recording.mode = text_or_empty(path(document, {"gameData", "gameMode"}));

    if (entry) {
        const auto kills = score_value(path(*entry, {"scores", "kills"}));
        const auto deaths = score_value(path(*entry, {"scores", "deaths"}));
        const auto assists = score_value(path(*entry, {"scores", "assists"}));
        if (kills && deaths && assists) {
            const Kda kda{*kills, *deaths, *assists};
            if (recording.kda != kda) {
                recording.kda = kda;
                recording.summary_dirty = true;
            }
        }
    }

    const json* game_clock_value = path(document, {"gameData", "gameTime"});
    if (!game_clock_value || !game_clock_value->is_number()) return;
    const double game_clock = game_clock_value->get<double>();
    recording.game_time_offset = game_clock - *clock;
    if (!recording.first_game_time_offset) recording.first_game_time_offset = recording.game_time_offset;
    recording.max_game_time = std::max(recording.max_game_time, game_clock);

    // Without a local player no event can concern them.
    const json* events = path(document, {"events", "Events"});
    if (me.empty() || !events || !events->is_array()) return;
    std::vector<Candidate> candidates;
    for (const auto& event : *events) {
        if (!event.is_object()) continue;
        const json* time = member(event, "EventTime");
        if (!time || !time->is_number()) continue;
        const auto kind = wanted_kind(event, text_or_empty(member(event, "EventName")), me, teammates, wanted);
        if (kind) candidates.push_back({event_id(member(event, "EventID")), time->get<double>(), *kind});
    }

    for (const auto& c : candidates) {
        if (!recording.seen_events.insert(c.id).second) continue;
        const double t = *clock - (game_clock - c.time);
        // Events from before the first picture are only remembered, so later polls skip them too.
        if (t < kEarliestMark) continue;
        add_event_mark(recording, EventMark{c.kind, c.time}, std::max(t, 0.0));
    }
}

}  // namespace halvo::record::clips

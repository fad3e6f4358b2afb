/*
 * Checks how a polled game document becomes marks, player details and a score in an
 * ActiveRecording. read_live_events_at takes the document with a recording clock, finds the local
 * player, derives the offset between game time and recording time, and places the events that
 * concern the player by it. read_live_document does the same with the clock worked out from the
 * moment of the fetch and the recording's start. Polls repeat the same events, so seen_events
 * carries state from one read to the next, and several tests read twice into one recording to show
 * what is kept.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "record/clips/live_events.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::state;
using namespace halvo::record::clips;
using common::json;

namespace {

// Shaped like the game's all-game-data answer (abilities reduced, runes removed), trimmed to two
// players a side. The local player is "Moi" on ORDER with "Allié"; "Eux" and "Autre" are CHAOS.
// At game clock 612.4 the recording clock reads 100: events after 511.4 s are in the recording.
const char* const kDocument = R"({
  "activePlayer": {
    "abilities": {"E": {"abilityLevel": 2}, "Q": {"abilityLevel": 5}, "R": {"abilityLevel": 2}, "W": {"abilityLevel": 3}},
    "championStats": {"currentHealth": 812.5, "maxHealth": 1290.0},
    "currentGold": 1204.7,
    "level": 11,
    "riotId": "Moi#EUW",
    "riotIdGameName": "Moi",
    "riotIdTagLine": "EUW",
    "summonerName": "Moi#EUW",
    "teamRelativeColors": true
  },
  "allPlayers": [
    {"championName": "Ahri", "isBot": false, "isDead": false, "items": [], "level": 11, "position": "MIDDLE",
     "rawChampionName": "game_character_displayname_Ahri", "respawnTimer": 0.0, "riotId": "Moi#EUW",
     "riotIdGameName": "Moi", "riotIdTagLine": "EUW",
     "scores": {"assists": 4, "creepScore": 96, "deaths": 1, "kills": 3, "wardScore": 7.25},
     "skinID": 0, "summonerName": "Moi#EUW", "team": "ORDER"},
    {"championName": "Lee Sin", "rawChampionName": "game_character_displayname_LeeSin", "riotId": "Allié#1234",
     "riotIdGameName": "Allié", "scores": {"assists": 6, "creepScore": 70, "deaths": 2, "kills": 2, "wardScore": 14.0},
     "summonerName": "Allié#1234", "team": "ORDER"},
    {"championName": "Zed", "rawChampionName": "game_character_displayname_Zed", "riotId": "Eux#KR1",
     "riotIdGameName": "Eux", "scores": {"assists": 1, "creepScore": 88, "deaths": 4, "kills": 1, "wardScore": 3.0},
     "summonerName": "Eux#KR1", "team": "CHAOS"},
    {"championName": "Vi", "rawChampionName": "game_character_displayname_Vi", "riotId": "Autre#0001",
     "riotIdGameName": "Autre", "scores": {"assists": 2, "creepScore": 61, "deaths": 3, "kills": 2, "wardScore": 9.0},
     "summonerName": "Autre#0001", "team": "CHAOS"}
  ],
  "events": {"Events": [
    {"EventID": 0, "EventName": "GameStart", "EventTime": 0.0563},
    {"EventID": 1, "EventName": "MinionsSpawning", "EventTime": 65.02},
    {"EventID": 2, "EventName": "FirstBlood", "EventTime": 301.8, "Recipient": "Moi"},
    {"Assisters": ["Allié"], "EventID": 3, "EventName": "ChampionKill", "EventTime": 301.8, "KillerName": "Moi", "VictimName": "Eux"},
    {"Assisters": ["Autre"], "EventID": 4, "EventName": "ChampionKill", "EventTime": 540.5, "KillerName": "Eux", "VictimName": "Moi"},
    {"Assisters": [], "DragonType": "Fire", "EventID": 5, "EventName": "DragonKill", "EventTime": 560.0, "KillerName": "Allié", "Stolen": "False"},
    {"Assisters": ["Moi"], "EventID": 6, "EventName": "ChampionKill", "EventTime": 590.25, "KillerName": "Allié", "VictimName": "Autre"},
    {"Assisters": [], "EventID": 7, "EventName": "TurretKilled", "EventTime": 600.0, "KillerName": "Minion_T100L0S0N0023", "TurretKilled": "Turret_T2_L_03_A"},
    {"Assisters": ["Moi", "Allié"], "EventID": 8, "EventName": "HeraldKill", "EventTime": 605.5, "KillerName": "Moi", "Stolen": "False"},
    {"EventID": 9, "EventName": "Multikill", "EventTime": 606.0, "KillStreak": 2, "KillerName": "Moi"}
  ]},
  "gameData": {"gameMode": "CLASSIC", "gameTime": 612.4, "mapName": "Map11", "mapNumber": 11, "mapTerrain": "Default"}
})";

constexpr double kClock = 100.0;
// Game time minus recording clock: 612.4 - 100. An event's place in the recording is its game time
// less this offset, so the death at 540.5 lands at 28.1.
constexpr double kOffset = 512.4;

// Parsed afresh on each call, so a test can alter its copy without touching another's.
json document() { return json::parse(kDocument); }

// Takes the document by value: the caller's own stays as it was unless the result is assigned back
// to it. The event list is replaced, not added to.
json with_events(json doc, json events) {
    doc["events"]["Events"] = std::move(events);
    return doc;
}

TEST(LiveEvents, ReadsThePlayerTheGameAndItsEvents) {
    ActiveRecording r;
    r.summary_dirty = false;
    read_live_events_at(r, document(), Wanted{}, kClock);

    EXPECT_EQ(r.champion, "Ahri");
    EXPECT_EQ(r.mode, "CLASSIC");
    // Kda holds kills, deaths and assists in that order, whatever the order in the document.
    EXPECT_EQ(r.kda, (Kda{3, 1, 4}));
    EXPECT_TRUE(r.summary_dirty);
    ASSERT_TRUE(r.game_time_offset);
    EXPECT_NEAR(*r.game_time_offset, kOffset, 1e-9);
    EXPECT_DOUBLE_EQ(r.max_game_time, 612.4);

    // The kill at 301.8 s is long before the first picture: remembered, never marked.
    const std::vector<std::pair<EventKind, double>> want{{EventKind::death, 540.5},
                                                         {EventKind::objective, 560.0},
                                                         {EventKind::assist, 590.25},
                                                         {EventKind::objective, 605.5}};
    // FirstBlood and Multikill give no mark even though they name the player, and the turret fell
    // to a minion with no assist from the player.
    ASSERT_EQ(r.marks.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(r.marks[i].mark, (EventMark{want[i].first, want[i].second})) << i;
        // The offset is computed from decimal fractions that doubles hold inexactly, hence a
        // tolerance here, while the game time above is copied and must match exactly.
        EXPECT_NEAR(r.marks[i].t, want[i].second - kOffset, 1e-9) << i;
    }
    // Identifier 3 is remembered without a mark: it concerns the player but lies 210.6 s before
    // the first picture. Identifier 7 is absent because it does not concern the player.
    EXPECT_EQ(r.seen_events, (std::unordered_set<std::int64_t>{3, 4, 5, 6, 8}));

    // Polled again, a little later: nothing is marked twice, the offset follows the clock.
    auto later = document();
    // Both clocks move on by 2 s, so the offset stays at 614.4 - 102 = 512.4.
    later["gameData"]["gameTime"] = 614.4;
    r.summary_dirty = false;
    read_live_events_at(r, later, Wanted{}, kClock + 2);
    EXPECT_EQ(r.marks.size(), want.size());
    // A higher max_game_time alone does not dirty the summary.
    EXPECT_FALSE(r.summary_dirty);
    EXPECT_DOUBLE_EQ(r.max_game_time, 614.4);
}

struct EventCase {
    const char* name;
    json event;  // EventTime 600 is set by the test
    Wanted wanted;
    // Empty when the event must leave no mark.
    std::optional<EventKind> kind;
};

// Takes a pointer to the switch to turn off; the others keep their defaults, which are on.
Wanted without(bool Wanted::*member) {
    Wanted w;
    w.*member = false;
    return w;
}

TEST(LiveEvents, WhichEventsConcernThePlayer) {
    // A champion kill gives the player one role, killer before assister, and that role's switch
    // decides: with kills off there is no falling back to the assist. Dragons, barons and the like
    // count through an ally as killer or assister, whereas a turret needs the player in person.
    // Folding turns "ALLIé" into "allié", but leaves the last letter of "ALLIÉ" as it is, so that
    // one does not match.
    const EventCase cases[] = {
        {"own kill", {{"EventName", "ChampionKill"}, {"KillerName", "Moi"}, {"VictimName", "Eux"}}, {}, EventKind::kill},
        {"own kill, name spaced and cased",
         {{"EventName", "ChampionKill"}, {"KillerName", "\u00a0 mOI\t"}, {"VictimName", "Eux"}}, {}, EventKind::kill},
        {"death", {{"EventName", "ChampionKill"}, {"KillerName", "Eux"}, {"VictimName", "Moi"}}, {}, EventKind::death},
        {"assist among other kinds of names",
         {{"EventName", "ChampionKill"}, {"KillerName", "Allié"}, {"VictimName", "Eux"}, {"Assisters", {7, nullptr, "moi"}}},
         {}, EventKind::assist},
        {"someone else's kill", {{"EventName", "ChampionKill"}, {"KillerName", "Allié"}, {"VictimName", "Eux"}}, {},
         std::nullopt},
        {"own kill with kills off marks nothing, not even the assist",
         {{"EventName", "ChampionKill"}, {"KillerName", "Moi"}, {"VictimName", "Eux"}, {"Assisters", {"Moi"}}},
         without(&Wanted::kills), std::nullopt},
        {"death with deaths off", {{"EventName", "ChampionKill"}, {"KillerName", "Eux"}, {"VictimName", "Moi"}},
         without(&Wanted::deaths), std::nullopt},
        {"a name only close to the player's", {{"EventName", "ChampionKill"}, {"KillerName", "Moï"}}, {}, std::nullopt},
        {"dragon by an ally while the player is dead", {{"EventName", "DragonKill"}, {"KillerName", "Allié"}}, {},
         EventKind::objective},
        {"baron stolen with an ally assisting",
         {{"EventName", "BaronKill"}, {"KillerName", "Eux"}, {"Assisters", {"Autre", "ALLIé"}}}, {}, EventKind::objective},
        {"only ASCII letters are folded", {{"EventName", "BaronKill"}, {"KillerName", "ALLIÉ"}}, {}, std::nullopt},
        {"herald by the player", {{"EventName", "HeraldKill"}, {"KillerName", "Moi"}}, {}, EventKind::objective},
        {"voidgrubs by an ally", {{"EventName", "HordeKill"}, {"KillerName", " allié "}}, {}, EventKind::objective},
        {"atakhan by the enemy", {{"EventName", "AtakhanKill"}, {"KillerName", "Eux"}, {"Assisters", {"Autre"}}}, {},
         std::nullopt},
        {"dragon with objectives off", {{"EventName", "DragonKill"}, {"KillerName", "Moi"}}, without(&Wanted::objectives),
         std::nullopt},
        {"turret by a minion, player assisting",
         {{"EventName", "TurretKilled"}, {"KillerName", "Minion_T100L0S0N0023"}, {"Assisters", {"Moi"}}}, {},
         EventKind::objective},
        {"turret without the player", {{"EventName", "TurretKilled"}, {"KillerName", "Allié"}}, {}, std::nullopt},
        {"inhibitor by the player", {{"EventName", "InhibKilled"}, {"KillerName", "Moi"}}, {}, EventKind::objective},
        {"other event names", {{"EventName", "Ace"}, {"KillerName", "Moi"}, {"AcingTeam", "ORDER"}}, {}, std::nullopt},
        {"a differently cased event name", {{"EventName", "championkill"}, {"KillerName", "Moi"}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        json event = c.event;
        event["EventID"] = 40;
        // At 600.0 the event lies 87.6 s into the recording, so a missing mark comes from the
        // event's content and not from its time.
        event["EventTime"] = 600.0;
        // A new recording for each case: in a shared one, identifier 40 would count as seen after
        // the first mark and later cases would give nothing.
        ActiveRecording r;
        read_live_events_at(r, with_events(document(), json::array({event})), c.wanted, kClock);
        if (c.kind) {
            // Fatal because marks[0] is read next. It ends the whole test, so a failure here
            // leaves the later cases unchecked.
            ASSERT_EQ(r.marks.size(), 1u) << c.name;
            EXPECT_EQ(r.marks[0].mark, (EventMark{*c.kind, 600.0})) << c.name;
            EXPECT_TRUE(r.seen_events.contains(40)) << c.name;
        } else {
            EXPECT_TRUE(r.marks.empty()) << c.name;
            // Not remembered: a later change of switches may still mark it.
            EXPECT_TRUE(r.seen_events.empty()) << c.name;
        }
    }
}

TEST(LiveEvents, EachIdentifierIsMarkedOnceAndSwitchesApplyLater) {
    const json kill = {{"EventName", "ChampionKill"}, {"KillerName", "Moi"}, {"EventTime", 600.0}};
    json no_id_death = {{"EventName", "ChampionKill"}, {"VictimName", "Moi"}, {"EventTime", 601.0}};
    json second_no_id = no_id_death;
    second_no_id["EventTime"] = 602.0;
    json huge_id = kill;
    huge_id["EventID"] = 9223372036854775808u;  // beyond the signed range: counts as no identifier
    json kill_12 = kill;
    kill_12["EventID"] = 12;
    // The plain string at the end stands for a malformed entry, which must be skipped without
    // disturbing the others.
    auto doc = with_events(document(), json::array({kill_12, no_id_death, second_no_id, huge_id, "not an event"}));

    ActiveRecording r;
    // With kills off, identifier 12 is passed over without being remembered. The death at 601
    // takes -1, the number shared by events that lack a usable identifier, and so blocks the one
    // at 602.
    read_live_events_at(r, doc, without(&Wanted::kills), kClock);
    ASSERT_EQ(r.marks.size(), 1u);  // the first death without identifier; the second shares -1
    EXPECT_EQ(r.marks[0].mark.kind, EventKind::death);
    EXPECT_DOUBLE_EQ(*r.marks[0].mark.gameTime, 601.0);

    // Kills switched on two seconds later: the kill is marked at its own time, the other -1 events stay seen.
    doc["gameData"]["gameTime"] = 614.4;
    read_live_events_at(r, doc, Wanted{}, kClock + 2);
    // Two and not three: huge_id also counts as -1, which the first read used up. The kill comes
    // second although 600 is before 601, because marks stay in order of arrival.
    ASSERT_EQ(r.marks.size(), 2u);
    EXPECT_EQ(r.marks[1].mark, (EventMark{EventKind::kill, 600.0}));
    EXPECT_NEAR(r.marks[1].t, 600.0 - kOffset, 1e-9);
    read_live_events_at(r, doc, Wanted{}, kClock + 2);
    EXPECT_EQ(r.marks.size(), 2u);
}

TEST(LiveEvents, EventsAroundTheFirstPicture) {
    // Recording clock 1.0 at game clock 600: the first picture was at game time 599.
    auto doc = document();
    doc["gameData"]["gameTime"] = 600.0;
    // With the offset at 599 these fall at -0.5, -1.5 and 0. The first is less than a second early
    // and is raised to 0; the second is too early and gets no mark, yet its identifier is
    // remembered.
    const json events = json::array({
        {{"EventID", 1}, {"EventName", "ChampionKill"}, {"KillerName", "Moi"}, {"EventTime", 598.5}},  // 0.5 s before
        {{"EventID", 2}, {"EventName", "ChampionKill"}, {"VictimName", "Moi"}, {"EventTime", 597.5}},  // 1.5 s before
        {{"EventID", 3}, {"EventName", "InhibKilled"}, {"KillerName", "Moi"}, {"EventTime", 599.0}},   // at it
    });
    doc = with_events(doc, events);
    ActiveRecording r;
    read_live_events_at(r, doc, Wanted{}, 1.0);
    ASSERT_EQ(r.marks.size(), 2u);
    EXPECT_EQ(r.marks[0].mark.kind, EventKind::kill);
    EXPECT_DOUBLE_EQ(r.marks[0].t, 0.0);
    EXPECT_EQ(r.marks[1].mark.kind, EventKind::objective);
    EXPECT_DOUBLE_EQ(r.marks[1].t, 0.0);
    EXPECT_TRUE(r.seen_events.contains(2));
    // The clock now reads 3 for the same game time, an offset of 597 that would put the death half
    // a second into the recording. Its remembered identifier is what keeps it out.
    read_live_events_at(r, doc, Wanted{}, 3.0);
    EXPECT_EQ(r.marks.size(), 2u);  // the early death is never marked
}

// A document is read at the recording clock of its fetch, not of the moment it is handled: one
// handled seconds after it came (a loaded machine), and the one that starts a recording, fetched
// before the engine's first picture (the encoder takes seconds to open on a loaded machine): its
// events happened before the recording and make no clip at its start.
TEST(LiveEvents, ADocumentIsReadAtTheRecordingClockOfItsFetch) {
    using namespace std::chrono_literals;
    auto doc = document();
    doc["gameData"]["gameTime"] = 600.0;
    doc = with_events(doc, json::array({
        {{"EventID", 1}, {"EventName", "ChampionKill"}, {"KillerName", "Moi"}, {"EventTime", 598.0}},
        {{"EventID", 2}, {"EventName", "ChampionKill"}, {"VictimName", "Moi"}, {"EventTime", 599.5}},
    }));
    // The moment itself does not matter, since the fetch times are set relative to it.
    const auto first_picture = std::chrono::steady_clock::now();
    struct Case {
        const char* what;
        std::chrono::milliseconds fetched;  // after the first picture
        std::vector<double> marks;
        double offset;
    };
    // The offset is 600 less the recording clock at the fetch, and that clock is negative before
    // the first picture. A fetch at -4 gives 604 and puts the events at -6 and -4.5, both too
    // early. At -0.3 the offset is 600.3: the kill falls at -2.3 and is dropped, while the death
    // falls at -0.8 and is raised to 0.
    const std::vector<Case> cases = {
        {"fetched at clock 10, handled later", 10'000ms, {8.0, 9.5}, 590.0},
        {"fetched 4 s before the first picture", -4'000ms, {}, 604.0},
        {"fetched 0.3 s before the first picture", -300ms, {0.0}, 600.3},
    };
    for (const auto& c : cases) {
        ActiveRecording r;
        // The start has to be set before the read, or the document would be left untouched.
        r.start->set(first_picture);
        read_live_document(r, LiveDocument{doc, first_picture + c.fetched}, Wanted{});
        std::vector<double> marks;
        for (const auto& m : r.marks) marks.push_back(m.t);
        EXPECT_EQ(marks, c.marks) << c.what;
        ASSERT_TRUE(r.game_time_offset) << c.what;
        EXPECT_NEAR(*r.game_time_offset, c.offset, 1e-6) << c.what;
        EXPECT_EQ(r.seen_events.size(), 2u) << c.what << ": known, and not read again";
    }
}

TEST(LiveEvents, WhatAMissingClockLeavesUnread) {
    // No first picture yet: nothing at all, so the same events come back later.
    ActiveRecording before_picture;
    // The empty clock also holds back the champion, mode and score, which need no clock
    // themselves.
    read_live_events_at(before_picture, document(), Wanted{}, std::nullopt);
    EXPECT_FALSE(before_picture.champion);
    EXPECT_EQ(before_picture.mode, "");
    EXPECT_FALSE(before_picture.kda);
    EXPECT_TRUE(before_picture.seen_events.empty());
    EXPECT_FALSE(before_picture.game_time_offset);
    const LiveDocument fetched{document(), std::chrono::steady_clock::now()};
    read_live_document(before_picture, fetched, Wanted{});  // the engine has not started
    EXPECT_EQ(before_picture.mode, "");
    before_picture.start->set(std::chrono::steady_clock::now());
    // The same document now goes through, because the refused read left no trace. It was fetched
    // before the start just set, and a clock at or below zero still counts as a clock.
    read_live_document(before_picture, fetched, Wanted{});
    EXPECT_EQ(before_picture.mode, "CLASSIC");

    // No game clock: who and what is read, but no offset and no marks.
    auto doc = document();
    doc["gameData"].erase("gameTime");
    ActiveRecording r;
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_EQ(r.champion, "Ahri");
    EXPECT_EQ(r.mode, "CLASSIC");
    EXPECT_EQ(r.kda, (Kda{3, 1, 4}));
    EXPECT_FALSE(r.game_time_offset);
    EXPECT_DOUBLE_EQ(r.max_game_time, 0.0);
    EXPECT_TRUE(r.marks.empty());
    // Without an offset the events can be neither placed nor dismissed, so they stay unseen and a
    // later document with a game clock can still mark them.
    EXPECT_TRUE(r.seen_events.empty());

    // A game clock given as an integer counts; a text does not.
    doc["gameData"]["gameTime"] = "612.4";
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_FALSE(r.game_time_offset);
    doc["gameData"]["gameTime"] = 612;
    read_live_events_at(r, doc, Wanted{}, kClock);
    // The whole number 612 less the recording clock of 100.
    EXPECT_DOUBLE_EQ(*r.game_time_offset, 512.0);
}

TEST(LiveEvents, ChampionModeAndScoreFollowTheirRules) {
    auto doc = with_events(document(), json::array());
    // This refers into doc, so the event list is replaced before it is taken; assigning a new
    // document to doc afterwards would leave it dangling.
    auto& me = doc["allPlayers"][0];
    me["rawChampionName"] = "Ahri";  // no prefix: left unset, read again next time
    // One unusable count voids the whole score: kills and assists are valid here, yet kda stays
    // empty.
    me["scores"]["deaths"] = -1;
    doc["gameData"]["gameMode"] = 5;
    ActiveRecording r;
    r.summary_dirty = false;
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_FALSE(r.champion);
    EXPECT_EQ(r.mode, "");
    EXPECT_FALSE(r.kda);
    // The game clock was readable, but a new offset is not a change to the summary.
    EXPECT_FALSE(r.summary_dirty);

    me["rawChampionName"] = "game_character_displayname_MonkeyKing";
    me["scores"]["deaths"] = 2.0;  // fractional form: still no score
    doc["gameData"]["gameMode"] = "ARAM";
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_EQ(r.champion, "MonkeyKing");
    EXPECT_EQ(r.mode, "ARAM");
    EXPECT_FALSE(r.kda);

    // Champion and mode are kept once known; the score follows, dirtying the summary once per change.
    me["rawChampionName"] = "game_character_displayname_Ahri";
    // 4294967298 is 2^32 + 2, so the deaths come out as 2.
    me["scores"]["deaths"] = 4294967298u;  // kept as its low 32 bits
    doc["gameData"]["gameMode"] = "CLASSIC";
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_EQ(r.champion, "MonkeyKing");
    EXPECT_EQ(r.mode, "ARAM");
    EXPECT_EQ(r.kda, (Kda{3, 2, 4}));
    EXPECT_TRUE(r.summary_dirty);
    // Cleared so that the next read, with nothing changed, can show that it leaves the flag alone.
    r.summary_dirty = false;
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_FALSE(r.summary_dirty);
}

TEST(LiveEvents, LocalPlayerFoundByNameFallbacksAndCase) {
    // An older client: the active player named only by its riot id, the entry in another case.
    auto doc = document();
    // The empty riotIdGameName is passed over, and riotId supplies "moi", the part before the #.
    doc["activePlayer"] = {{"riotIdGameName", ""}, {"riotId", "moi#EUW"}};
    auto& entry = doc["allPlayers"][0];
    entry.erase("riotIdGameName");
    entry["riotId"] = "";
    // With both riot names gone from the entry, summonerName is what ties it to the active player:
    // "MOI" and "moi" match once ASCII case is folded.
    entry["summonerName"] = "MOI";
    // The edits through entry come first, because this assignment replaces the document it refers
    // into.
    doc = with_events(doc, json::array({{{"EventID", 1}, {"EventName", "ChampionKill"}, {"KillerName", "Moi"}, {"EventTime", 600.0}},
                                        {{"EventID", 2}, {"EventName", "DragonKill"}, {"KillerName", "Allié"}, {"EventTime", 601.0}}}));
    ActiveRecording r;
    read_live_events_at(r, doc, Wanted{}, kClock);
    EXPECT_EQ(r.champion, "Ahri");
    ASSERT_EQ(r.marks.size(), 2u);
    // The dragon fell to an ally, so this mark shows that the team was read from the entry found
    // by the fallback.
    EXPECT_EQ(r.marks[1].mark.kind, EventKind::objective);

    // Without an active player nobody is the player: no champion, no score, no marks.
    doc.erase("activePlayer");
    // A new recording is needed: identifiers 1 and 2 are already seen in the first one, so it
    // would gain no marks whoever the player was.
    ActiveRecording nobody;
    read_live_events_at(nobody, doc, Wanted{}, kClock);
    EXPECT_FALSE(nobody.champion);
    EXPECT_FALSE(nobody.kda);
    EXPECT_TRUE(nobody.marks.empty());
    // The mode belongs to the game and is read even when no player is found.
    EXPECT_EQ(nobody.mode, "CLASSIC");
}

TEST(LiveEvents, NamesAndTeams) {
    // The order is riotIdGameName, then riotId up to its #, then summonerName, and the first that
    // yields text wins. "#EUW" has nothing before the #, so the name falls through to "Ancien". A
    // value that is not a string is passed over, and an entry that is not an object gives an empty
    // name.
    const std::pair<json, std::string> names[] = {
        {{{"riotIdGameName", "Moi"}, {"riotId", "Autre#1"}, {"summonerName", "X"}}, "Moi"},
        {{{"riotIdGameName", ""}, {"riotId", "Moi#EUW"}, {"summonerName", "X"}}, "Moi"},
        {{{"riotId", "Moi"}}, "Moi"},
        {{{"riotIdGameName", 5}, {"riotId", "#EUW"}, {"summonerName", "Ancien"}}, "Ancien"},
        {{{"riotIdGameName", ""}, {"riotId", ""}}, ""},
        {json::array({"Moi"}), ""},
    };
    for (const auto& [entry, want] : names) EXPECT_EQ(active_player_name(entry), want) << entry.dump();

    // Spaces are trimmed at both ends, Unicode ones such as U+3000 included, but count inside a
    // name, so "Mo i" differs from "Moi". Two empty names do not match; otherwise an unknown
    // player would equal an event's missing killer.
    const std::tuple<std::string, std::string, bool> matches[] = {
        {"Moi", "moi", true},         {" Moi\n", "MOI", true},         {"\u3000Moi\u2003", "moi", true},
        {"Moi", "Moi ", true},        {"Allié", "ALLIÉ", false},       {"Allié", "allié", true},
        {"", "", false},              {"Moi", "", false},              {"Mo i", "Moi", false},
        {"Moi", "Moii", false},
    };
    for (const auto& [a, b, want] : matches) EXPECT_EQ(names_match(a, b), want) << a << " / " << b;

    // Teams are compared exactly, with no folding of case. An empty team matches nothing, so an
    // unknown team makes no one an ally, and a number in place of the text is not a team.
    EXPECT_TRUE(player_team("ORDER", json{{"team", "ORDER"}}));
    EXPECT_FALSE(player_team("ORDER", json{{"team", "order"}}));
    EXPECT_FALSE(player_team("", json{{"team", ""}}));
    EXPECT_FALSE(player_team("ORDER", json{{"team", 100}}));
}

}  // namespace

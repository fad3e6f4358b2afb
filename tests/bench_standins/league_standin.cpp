// A League client for the bench scripts: the test kit's client in a Wine prefix of its own, going
// round the game-flow phases (a champion select included) every few seconds until killed, or, given
// "-", taking each phase as a line on its standard input (scripts/bench-overlay-game plays whole
// games with it) until that input ends. Prints "prefix PATH" and "ca PATH" (the anchor to trust),
// then "up", and "phase NAME" once each phase read is answered.
// Usage: halvo-league-standin [seconds per phase, default 10 | -]
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "tests/kit/fake_league_client.hpp"
#include "tests/kit/test_ca.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// A champion select as the client reports it while the local player picks.
constexpr const char* kChampSelect = R"({
  "actions": [[{"actorCellId":0,"championId":103,"completed":false,"id":1,"isAllyAction":true,"isInProgress":true,"pickTurn":1,"type":"pick"}]],
  "bans": {"myTeamBans": [], "theirTeamBans": []},
  "localPlayerCellId": 0,
  "myTeam": [{"assignedPosition":"middle","cellId":0,"championId":0,"championPickIntent":103,"spell1Id":4,"spell2Id":14,"summonerId":90125}],
  "theirTeam": [{"assignedPosition":"","cellId":5,"championId":0,"championPickIntent":0,"spell1Id":0,"spell2Id":0,"summonerId":0}],
  "timer": {"phase":"BAN_PICK","adjustedTimeLeftInPhase":30000}
})";

// The game-flow session of a ranked solo game from its loading on: the ten players, my side first.
constexpr const char* kGameSession = R"({
  "gameData": {"gameId": 7012345678, "queue": {"id": 420, "type": "RANKED_SOLO_5x5"},
    "teamOne": [{"championId":103,"selectedPosition":"MIDDLE","summonerId":90125},
                {"championId":86,"selectedPosition":"TOP","summonerId":90126},
                {"championId":64,"selectedPosition":"JUNGLE","summonerId":90127},
                {"championId":222,"selectedPosition":"BOTTOM","summonerId":90128},
                {"championId":412,"selectedPosition":"UTILITY","summonerId":90129}],
    "teamTwo": [{"championId":238,"selectedPosition":"MIDDLE","summonerId":90130},
                {"championId":122,"selectedPosition":"TOP","summonerId":90131},
                {"championId":254,"selectedPosition":"JUNGLE","summonerId":90132},
                {"championId":51,"selectedPosition":"BOTTOM","summonerId":90133},
                {"championId":89,"selectedPosition":"UTILITY","summonerId":90134}]},
  "phase": "InProgress"
})";

void play(halvo::testkit::FakeLeagueClient& client, const std::string& phase) {
    client.set_phase(phase);
    client.set_champ_select(phase == "ChampSelect"
                                ? halvo::testkit::Reply{200, kChampSelect}
                                : halvo::testkit::Reply{404, R"({"errorCode":"RPC_ERROR","httpStatus":404,"message":"No active delegate"})"});
    const bool in_game = phase == "GameStart" || phase == "InProgress" || phase == "Reconnect" || phase == "WaitingForStats";
    client.set_gameflow_session(in_game ? halvo::testkit::Reply{200, kGameSession}
                                        : halvo::testkit::Reply{200, R"({"gameData":{"queue":{"id":-1},"teamOne":[],"teamTwo":[]},"phase":"None"})"});
}

}  // namespace

int main(int argc, char** argv) {
    const bool scripted = argc > 1 && std::string(argv[1]) == "-";
    const int seconds = argc > 1 && !scripted ? std::max(1, std::atoi(argv[1])) : 10;
    // Without SA_RESTART: a signal ends a read of the standard input, so the prefix is removed.
    struct sigaction stop = {};
    stop.sa_handler = on_signal;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    halvo::testkit::WinePrefix prefix;
    halvo::testkit::FakeLeagueClient client(prefix);
    std::cout << "prefix " << prefix.path().string() << "\nca " << halvo::testkit::test_certs().ca.string() << "\nup"
              << std::endl;
    if (scripted) {
        for (std::string phase; !g_stop && std::getline(std::cin, phase);) {
            if (phase.empty()) continue;
            play(client, phase);
            std::cout << "phase " << phase << std::endl;
        }
        return 0;
    }
    const char* phases[] = {"None", "Lobby", "Matchmaking", "ReadyCheck", "ChampSelect", "Lobby", "EndOfGame"};
    for (std::size_t i = 0; !g_stop; ++i) {
        play(client, phases[i % std::size(phases)]);
        for (int t = 0; t < seconds * 10 && !g_stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// A League client for scripts/bench-desktop: the test kit's client in a Wine prefix of its own,
// going round the game-flow phases (a champion select included) every few seconds until killed.
// Prints "prefix PATH" and "ca PATH" (the anchor to trust), then "up".
// Usage: halvo-league-standin [seconds per phase, default 10]
#include <csignal>
#include <cstdlib>
#include <iostream>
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

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    halvo::testkit::WinePrefix prefix;
    halvo::testkit::FakeLeagueClient client(prefix);
    std::cout << "prefix " << prefix.path().string() << "\nca " << halvo::testkit::test_certs().ca.string() << "\nup"
              << std::endl;
    const char* phases[] = {"None", "Lobby", "Matchmaking", "ReadyCheck", "ChampSelect", "Lobby", "EndOfGame"};
    for (std::size_t i = 0; !g_stop; ++i) {
        const std::string phase = phases[i % std::size(phases)];
        client.set_phase(phase);
        client.set_champ_select(phase == "ChampSelect"
                                    ? halvo::testkit::Reply{200, kChampSelect}
                                    : halvo::testkit::Reply{404, R"({"errorCode":"RPC_ERROR","httpStatus":404,"message":"No active delegate"})"});
        for (int t = 0; t < seconds * 10 && !g_stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

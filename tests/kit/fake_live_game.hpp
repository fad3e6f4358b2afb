#pragma once
// The game's Live Client Data interface for tests: an HTTPS server with the test CA's certificate
// that answers the all-game-data and active-player requests with a recorded-looking game.
#include <string>

#include "tests/kit/fake_server.hpp"

namespace halvo::testkit {

// A game 7 minutes in: the active player with abilities, rune details and stats, two players,
// a few events and the game data.
std::string sample_all_game_data();
// The same active player as the game serves it alone.
std::string sample_active_player();

class FakeLiveGame : public FakeServer {
public:
    // Serves both samples until a test scripts other answers with on().
    FakeLiveGame();
};

inline constexpr const char* kAllGameDataPath = "/liveclientdata/allgamedata";
inline constexpr const char* kActivePlayerPath = "/liveclientdata/activeplayer";

}  // namespace halvo::testkit

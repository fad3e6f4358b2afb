// Documents from the League client and the game: the rune page argument, the champion-select and
// game-flow sessions, the live game's events; and the files we read back (description and game
// summary files, the game's HUD settings).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.hpp"
#include "league/champ_select.hpp"
#include "league/rune_import.hpp"
#include "overlay/hud_settings.hpp"
#include "record/clips/live_events.hpp"
#include "record/library/description_files.hpp"
#include "record/state/active_recording.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)record::library::parse_meta(text);
    (void)record::library::parse_game_summary(text);
    (void)overlay::hud_settings_from_text(text);
    const auto value = common::parse_json(text);
    if (!value) return 0;
    (void)league::read_rune_page(*value, text);
    (void)common::dump_json(league::draft_from_session(*value));
    (void)common::dump_json(league::lineup_from_session(*value));
    record::state::ActiveRecording recording;
    record::clips::read_live_events_at(recording, *value, record::state::Wanted{}, 100.0);
    record::clips::read_live_events_at(recording, *value, record::state::Wanted{}, 101.0);
    return 0;
}

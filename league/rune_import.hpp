#pragma once
// Writes a rune page chosen in champion select into the League client and makes it current. The
// program's own pages start with "HALVO": an import replaces the first such page, else takes a free
// slot, else gives up the client's current editable page.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/shared_state.hpp"

namespace halvo::league {

inline constexpr std::string_view kRunePagePrefix = "HALVO";

struct RunePage {
    std::string name;
    std::int64_t primaryStyleId = 0;
    std::int64_t subStyleId = 0;
    std::vector<std::int64_t> selectedPerkIds;
};

// The `page` argument: an object with the four members (any order, none twice, others ignored) or
// an array of the four values in order. `raw` is the argument's text as sent, used to refuse a
// member given twice (the parsed value keeps only one). Returns the refusal reason on failure.
std::variant<RunePage, std::string> read_rune_page(const common::json& value, std::string_view raw);

// "page invalide" unless the name starts with the prefix, the styles are at least 1 and there are
// exactly nine perks, each at least 1.
bool valid_rune_page(const RunePage& page);
// The creation body: current, name, primaryStyleId, selectedPerkIds, subStyleId.
common::json rune_page_body(const RunePage& page);

// How long an import bears with a client that answers late. Tests shorten it, along with the local
// client's time limit.
struct ImportPatience {
    // Listings, this far apart, after a write the client did not answer: a slow client may carry
    // it out after the local time limit (the program's: 4 s, then looks until 12 s).
    int looks = 5;
    std::chrono::milliseconds pause{2000};
    // How long such a write may still come through; meanwhile no page of the user is deleted.
    std::chrono::milliseconds unknown_for{60000};
};

// The whole import; the answer is the page name or a French error text, which says whether the
// page deleted to make room is back. Imports run one at a time.
core::CommandOutcome import_runes(const core::Shared& shared, const RunePage& page, const ImportPatience& patience = {});

// import_runes with its RunePage reader.
void register_rune_commands(core::Dispatcher& dispatcher);

}  // namespace halvo::league

// A page's message as the command bridge receives it: the [command, arguments] array, then the
// arguments of every command read as the dispatcher reads them, records by their own readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "league/rune_import.hpp"
#include "record/state/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvo;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = common::parse_ordered_json(text);
    if (message && message->is_array() && message->size() == 2 && (*message)[0].is_string())
        text = common::second_element_text(text);
    (void)common::repeated_keys(text);
    const core::RecordReader reader = [](const common::json& value, std::string_view raw) -> std::optional<std::string> {
        if (auto reason = record::state::check_settings_argument(value, raw)) return reason;
        const auto page = league::read_rune_page(value, raw);
        if (const auto* reason = std::get_if<std::string>(&page)) return *reason;
        return std::nullopt;
    };
    for (const auto& spec : core::command_table()) (void)core::read_command_args(spec, text, reader);
    return 0;
}

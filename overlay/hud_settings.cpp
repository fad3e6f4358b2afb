/*
 * Walks the settings tree from files through sections to their settings and condenses it into a
 * flat JSON object of HUD scales, the minimap flip and how Tab opens the scoreboard. Entries of an
 * unexpected shape are skipped one by one, so a damaged section doesn't cost the rest. Numbers
 * stored as text go through a strict decimal reader that doesn't depend on the process locale.
 * Null stands for no usable text at all, and the scale lookup at the end turns it into the
 * default.
 */
#include "overlay/hud_settings.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "league/install_folder.hpp"

namespace halvo::overlay {

using common::json;

namespace {

// Searched for as a substring, brackets included: "[Tab],[x]" matches, a bare "Tab" doesn't.
constexpr std::string_view kTabBinding = "[Tab]";

// A decimal number written as text ("0.2500", "1", "1e-3", "inf"); nothing for anything else,
// including surrounding white space and hexadecimal forms.
std::optional<double> decimal_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars takes a leading minus but no plus, so "+0.5" is read as "0.5". The second sign
    // test keeps "+-1" from passing as -1.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    }
    if (text.find('(') != std::string_view::npos) return std::nullopt;  // "nan(...)"
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Parsing stops at the first character that doesn't fit, so "1.5 " or "0x10" ends early and is
    // refused whole.
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // A well-formed number beyond a double's range: it reads as infinity or zero, with its sign.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // from_chars leaves `value` untouched when out of range, hence the second reading: "1e999"
        // gives infinity, "-1e-999" a negative zero. The "C" locale keeps the point as decimal
        // separator whatever the process has set; it is made once and kept.
        if (!c_locale) return std::nullopt;
        // strtod_l needs a terminated string, which a string_view doesn't promise.
        const std::string copy(text);
        return strtod_l(copy.c_str(), nullptr, c_locale);
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

// Points into `object` without copying, so the result lives only as long as the tree. A member
// that is present but JSON null gives a non-null pointer; callers still check the type.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text_or_empty(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

}  // namespace

json hud_settings_from_text(std::string_view text) {
    // Only white space may surround the value; the parser would pass over a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) return nullptr;
    // `root` owns the tree that the pointers and references below look into, so it has to outlive
    // the loops.
    const auto root = common::parse_json(text);
    if (!root) return nullptr;
    json out = json::object();
    std::string hold, toggle;

    const json* files = member(*root, "files");
    if (files && files->is_array()) {
        for (const auto& file : *files) {
            const json* sections = member(file, "sections");
            if (!sections || !sections->is_array()) continue;
            for (const auto& section : *sections) {
                const json* name = member(section, "name");
                if (!name || !name->is_string()) continue;
                const std::string& section_name = name->get_ref<const std::string&>();
                const json* settings = member(section, "settings");
                if (!settings || !settings->is_array()) continue;
                if (section_name == "HUDEvents" || section_name == "GameEvents") {
                    for (const auto& setting : *settings) {
                        const json* setting_name = member(setting, "name");
                        if (!setting_name || !setting_name->is_string()) continue;
                        const std::string value = text_or_empty(member(setting, "value"));
                        // The last binding met wins across files and sections; one whose value is
                        // missing or not a string clears an earlier one.
                        if (*setting_name == "evtHoldShowScoreBoard") hold = value;
                        if (*setting_name == "evtShowScoreBoard") toggle = value;
                    }
                } else if (section_name == "HUD") {
                    for (const auto& setting : *settings) {
                        if (!setting.is_object()) continue;
                        const std::string setting_name = text_or_empty(member(setting, "name"));
                        const char* key = setting_name == "GlobalScale"    ? "globalScale"
                                          : setting_name == "MinimapScale" ? "minimapScale"
                                          : setting_name == "FlipMiniMap"  ? "flipMinimap"
                                                                           : nullptr;
                        if (!key) continue;
                        const json* value = member(setting, "value");
                        if (!value || !value->is_string()) continue;
                        const auto number = decimal_number(value->get_ref<const std::string&>());
                        // Text that isn't a number leaves what an earlier section stored under
                        // this key.
                        if (!number) continue;
                        if (std::isfinite(*number)) {
                            out[key] = *number;
                        } else {
                            // JSON has no infinity or NaN. The null also replaces an earlier
                            // number, and a scale lookup then falls back to the default.
                            out[key] = nullptr;
                        }
                    }
                }
            }
        }
    }

    const bool toggle_tab = toggle.find(kTabBinding) != std::string::npos;
    const bool hold_tab = hold.find(kTabBinding) != std::string::npos;
    // Hold is tested first: with Tab bound to both actions the result is 0. With Tab bound to
    // neither the member is left out, which differs from 0.
    if (hold_tab) {
        out["tabToggles"] = 0;
    } else if (toggle_tab) {
        out["tabToggles"] = 1;
    }
    return out;
}

json read_hud_settings(const std::optional<std::filesystem::path>& league_folder) {
    if (!league_folder) return nullptr;
    std::ifstream in(*league_folder / "Config" / "PersistedSettings.json", std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return nullptr;
    return hud_settings_from_text(text.str());
}

json read_hud_settings() { return read_hud_settings(league::league_install_folder()); }

// Settings that are null altogether also end at the default, since a member lookup on a non-object
// finds nothing.
double hud_scale_from(const json& settings) {
    const json* scale = member(settings, "globalScale");
    if (scale && scale->is_number()) return scale->get<double>();
    return kDefaultHudScale;
}

}  // namespace halvo::overlay

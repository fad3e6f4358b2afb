/*
 * Builds the application context from the configuration text compiled into the program. Text that
 * does not parse is replaced by an empty object, and the typed readers give a fallback for a
 * missing key or a wrong type, so identity and main window still get usable values. Capabilities
 * and updater settings are passed on as JSON without a check of their shape. The icon is computed
 * pixel by pixel.
 */
#include "core/app_context.hpp"

namespace halvo::core {

namespace {

// A 32x32 mark drawn in code: the program ships no icon file of its own here.
shell::Icon draw_icon() {
    shell::Icon icon{32, 32, std::vector<unsigned char>(32 * 32 * 4)};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &icon.rgba[(y * 32 + x) * 4];
            const bool border = x < 2 || y < 2 || x > 29 || y > 29;
            // Two uprights in columns 8 to 11 and 20 to 23, joined by a bar in rows 14 to 17; the
            // next line cuts them to rows 7 to 24. Pixel (15, 15) is gold, (15, 10) dark.
            const bool letter = (x >= 8 && x <= 11) || (x >= 20 && x <= 23) || (y >= 14 && y <= 17 && x > 11 && x < 20);
            const bool in_letter = letter && y >= 7 && y <= 24;
            const unsigned char gold[3] = {0xC8, 0x9B, 0x3C};
            const unsigned char dark[3] = {0x0B, 0x0D, 0x10};
            const unsigned char* c = (border || in_letter) ? gold : dark;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 0xFF;
        }
    }
    return icon;
}

std::string text_or(const common::json& j, const char* key, std::string_view fallback) {
    // The key is checked first because operator[] on a const object requires it to exist.
    if (j.is_object() && j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
    return std::string(fallback);
}

int int_or(const common::json& j, const char* key, int fallback) {
    // A number written with a fraction, such as 1320.0, is not an integer here and gives the
    // fallback.
    if (j.is_object() && j.contains(key) && j[key].is_number_integer()) return j[key].get<int>();
    return fallback;
}

bool bool_or(const common::json& j, const char* key, bool fallback) {
    if (j.is_object() && j.contains(key) && j[key].is_boolean()) return j[key].get<bool>();
    return fallback;
}

}  // namespace

AppContext build_app_context() {
    const common::json config = common::parse_json(app_config_text()).value_or(common::json::object());
    AppContext ctx;
    ctx.product_name = text_or(config, "productName", kProductName);
    ctx.version = text_or(config, "version", kAppVersion);
    ctx.identifier = text_or(config, "identifier", kAppIdentifier);

    common::json main = common::json::object();
    if (config.contains("windows") && config["windows"].is_array()) {
        for (const auto& w : config["windows"]) {
            // There is no break, so the last of several windows labelled "main" wins; with none,
            // main stays an empty object and the fallbacks below apply.
            if (text_or(w, "label", "") == "main") main = w;
        }
    }
    auto& spec = ctx.main_window;
    spec.label = "main";
    // The default "index.html" becomes "/index.html"; a url that already starts with a slash would
    // get a second one.
    spec.page = "/" + text_or(main, "url", "index.html");
    spec.title = text_or(main, "title", "HALVO");
    spec.width = int_or(main, "width", 1320);
    spec.height = int_or(main, "height", 840);
    spec.visible = bool_or(main, "visible", false);
    spec.decorations = bool_or(main, "decorations", false);
    spec.resizable = bool_or(main, "resizable", true);

    if (config.contains("security") && config["security"].is_object()) {
        ctx.security_policy = text_or(config["security"], "csp", "");
    }
    ctx.capabilities = config.value("capabilities", common::json::array());
    ctx.updater = config.value("updater", common::json::object());
    ctx.default_icon = draw_icon();
    return ctx;
}

std::string app_version() { return std::string(kAppVersion); }
shell::Icon default_window_icon() { return draw_icon(); }

}  // namespace halvo::core

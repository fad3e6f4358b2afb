/*
 * Turns window specs into selectors and back, and decides whether a window's names satisfy a
 * selector. Parsing splits at colons first and unescapes each part afterwards; writing escapes
 * each part before joining. Matching needs the exact title plus one of the two program names,
 * compared without regard to ASCII letter case.
 */
#include "common/window_match.hpp"

#include <vector>

namespace halvo::common {

namespace {

constexpr std::string_view kEscapedColon = "#3A";

// Only the exact, upper-case form is replaced: "a#3Ab" gives "a:b", while "a#3ab" stays as it is.
std::string unescape(std::string_view part) {
    std::string out;
    for (std::size_t k = 0; k < part.size();) {
        if (part.substr(k, kEscapedColon.size()) == kEscapedColon) {
            out += ':';
            k += kEscapedColon.size();
        } else {
            out += part[k++];
        }
    }
    return out;
}

std::string escape(std::string_view part) {
    std::string out;
    for (char c : part) {
        if (c == ':') {
            out += kEscapedColon;
        } else {
            out += c;
        }
    }
    return out;
}

// Leaves bytes outside A to Z alone, so non-ASCII letters must match byte for byte.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (ascii_lower(a[k]) != ascii_lower(b[k])) return false;
    }
    return true;
}

// An empty part names nothing: a window without WM_CLASS must not match a spec without a class.
bool names_class(std::string_view part, const WindowNames& window) {
    return !part.empty() && (same_letters(part, window.wm_instance) || same_letters(part, window.wm_class));
}

}  // namespace

// "A#3AB:Cls" gives title "A:B", class "Cls" and an empty executable. Parts after the third are
// ignored, and parts[0] exists even for empty text.
std::optional<WindowSelector> parse_window_selector(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto at = text.find(':', start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    WindowSelector out;
    out.title = unescape(parts[0]);
    if (parts.size() > 1) out.window_class = unescape(parts[1]);
    if (parts.size() > 2) out.executable = unescape(parts[2]);
    if (out.title.empty() || (out.window_class.empty() && out.executable.empty())) return std::nullopt;
    return out;
}

std::string window_selector_text(const WindowSelector& s) {
    return escape(s.title) + ":" + escape(s.window_class) + ":" + escape(s.executable);
}

WindowSelector game_window_selector() {
    return {std::string(kGameWindowTitle), std::string(kGameWindowClass), std::string(kGameExecutable)};
}

// For the game's selector, a window with the right title and WM_CLASS "league of legends.exe"
// fails on the class part but matches on the executable part.
bool window_matches(const WindowSelector& s, const WindowNames& w) {
    if (s.title.empty() || s.title != w.title) return false;
    return names_class(s.window_class, w) || names_class(s.executable, w);
}

}  // namespace halvo::common

/*
 * Reads, checks and trims text by decoding UTF-8 one code point at a time. The file reader runs
 * the validator before it hands out a text. The trimmer checks nothing itself: it takes a
 * sequence's length from its lead byte, so it needs text that would pass the validator. Its result
 * is a view into the caller's characters and lives no longer than they do.
 */
#include "league/text.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace halvo::league {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the UTF-8 sequence that starts with this byte (1 for a continuation byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Needs exactly one whole sequence and does not check it. The shift leaves the lead byte's payload
// bits: for three bytes 0x7F >> 3 is 0x0F, so E2 80 89 gives 2, then 0x80, then 0x2009.
char32_t decode(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    if (s.size() == 1) return lead;
    char32_t c = lead & (0x7F >> s.size());
    for (std::size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t n;
        // The smallest code point that needs n bytes. A lower result is an overlong form: E0 80 80
        // decodes to 0, below 0x800, and is refused.
        char32_t min;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            n = 2, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            n = 4, min = 0x10000;
        } else {
            return false;
        }
        // Tested before the loop reads ahead: a sequence cut off by the end of the text is
        // invalid.
        if (i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        const char32_t c = decode(text.substr(i, n));
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(text[0])), text.size());
        if (!is_white_space(decode(text.substr(0, n)))) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
        if (!is_white_space(decode(text.substr(start)))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& file, std::size_t max_bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in steps until the end, so a small file costs a small buffer; one byte past the limit
    // tells a file that is too large, whatever its size said before the read.
    std::string text;
    std::array<char, 16 * 1024> chunk;
    while (text.size() <= max_bytes) {
        const auto want = std::min(chunk.size(), max_bytes + 1 - text.size());
        in.read(chunk.data(), static_cast<std::streamsize>(want));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        // A short last read sets the fail state too, so its bytes are appended before this test
        // and only bad() below counts as an error.
        if (!in) break;
    }
    if (in.bad() || text.size() > max_bytes) return std::nullopt;
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace halvo::league

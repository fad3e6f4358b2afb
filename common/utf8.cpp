#include "common/utf8.hpp"

namespace halvo::common {

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte, which rules out overlong forms and
        // surrogates; later bytes are plain continuation bytes.
        int n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) n = 1;
        else if (b == 0xE0) n = 2, lo = 0xA0;
        else if (b >= 0xE1 && b <= 0xEC) n = 2;
        else if (b == 0xED) n = 2, hi = 0x9F;
        else if (b >= 0xEE && b <= 0xEF) n = 2;
        else if (b == 0xF0) n = 3, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3) n = 3;
        else if (b == 0xF4) n = 3, hi = 0x8F;
        std::size_t k = 1;
        bool ok = n > 0;
        for (; ok && k <= static_cast<std::size_t>(n); ++k) {
            if (i + k >= s.size()) {
                ok = false;
                break;
            }
            auto c = static_cast<unsigned char>(s[i + k]);
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (c < l || c > h) {
                ok = false;
                break;
            }
        }
        if (ok) {
            out.append(s.substr(i, n + 1));
            i += n + 1;
        } else {
            out += "\xEF\xBF\xBD";
            i += n > 0 ? k : 1;  // the valid start of a broken sequence counts as one fault
        }
    }
    return out;
}

}  // namespace halvo::common

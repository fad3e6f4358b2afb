/*
 * Checks how pages and local files are answered: from a table of Brotli-packed pages, from disk
 * under a list of rules, and through the helpers for content types, percent escapes and byte
 * ranges. One fixture packs three entries and keeps the unpacked originals, so a response body can
 * be compared byte for byte. Another lays out a temporary folder holding an admitted file, a link
 * leading out of it and a file beside it. The helper tests need no fixture and run tables of
 * inputs against plain functions.
 */
#include "serve/asset_server.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/kit/brotli_text.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::serve {
namespace {

namespace fs = std::filesystem;

// Takes the first header whose name matches exactly, case included. A missing one yields a visible
// marker, so a failed comparison prints it instead of an empty string.
std::string header(const PageResponse& r, const std::string& name) {
    for (const auto& [n, v] : r.headers) {
        if (n == name) return v;
    }
    return "<absent>";
}

constexpr const char* kPolicy = "default-src 'self'; media-src 'self' halvo-asset:";

// A small table as the build makes it: one text page, one picture with bytes Brotli cannot shrink.
class PageTable : public ::testing::Test {
protected:
    PageTable() {
        std::string png("\x89PNG\r\n\x1a\n", 8);
        // 7919 is odd, so its low byte steps through all 256 values before repeating: 0, 239, 222
        // and so on. The zero at i = 0 shows up code that treats the body as a C string.
        for (int i = 0; i < 300; ++i) png.push_back(static_cast<char>((i * 7919) & 0xff));
        originals = {"<!doctype html><html lang=\"fr\"><title>HALVO</title>é</html>", png, "not brotli"};
        // The third entry stays unpacked on purpose; it drives the 500 case.
        packed = {testkit::brotli_compressed(originals[0]), testkit::brotli_compressed(originals[1]), originals[2]};
        const char* paths[] = {"/index.html", "/lol/champions/Ahri.png", "/broken.js"};
        for (int i = 0; i < 3; ++i) {
            // Entries point into the strings of packed without owning them, so packed must be
            // complete before this loop and unchanged afterwards.
            table.push_back({paths[i], reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size()});
        }
    }
    std::vector<std::string> originals;
    std::vector<std::string> packed;
    std::vector<PackedAsset> table;
};

TEST_F(PageTable, ServesTheDecompressedBytesWithTypeAndPolicy) {
    const std::pair<const char*, std::pair<int, const char*>> cases[] = {
        {"/index.html", {0, "text/html"}},
        {"/lol/champions/Ahri.png", {1, "image/png"}},
    };
    for (const auto& [path, expected] : cases) {
        const auto r = serve_page(table, "localhost", path, kPolicy);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.body, originals[expected.first]) << path;
        EXPECT_EQ(header(r, "Content-Type"), expected.second) << path;
        EXPECT_EQ(header(r, "Content-Security-Policy"), kPolicy) << path;
    }
}

TEST_F(PageTable, RefusesWhatItDoesNotHoldStillUnderThePolicy) {
    struct Case {
        const char* host;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"localhost", "/missing.html", 404},
        {"localhost", "/Index.html", 404},   // exact keys only
        {"localhost", "index.html", 404},    // keys start with "/"
        {"evil.example", "/index.html", 404},
        {"localhost", "/broken.js", 500},    // an entry that is not Brotli
    };
    for (const auto& c : cases) {
        const auto r = serve_page(table, c.host, c.path, kPolicy);
        EXPECT_EQ(r.status, c.status) << c.host << c.path;
        // Error answers must carry the policy too, for 404 and 500 alike.
        EXPECT_EQ(header(r, "Content-Security-Policy"), kPolicy) << c.path;
    }
}

TEST(ContentTypes, FollowTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},          {"/assets/main-1a2b3c4d.js", "text/javascript"},
        {"/assets/main-1a2b3c4d.css", "text/css"}, {"/lol/x.webp", "image/webp"},
        {"/halvo-assets/logo.svg", "image/svg+xml"}, {"/lol/objectifs/LISEZMOI.md", "text/markdown"},
        {"/clip.mp4", "video/mp4"},            {"/noextension", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
    };
    // Only the last extension counts: "/archive.tar.gz" is looked up by its ending "gz" and falls
    // back to the generic type.
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PercentDecode, DecodesAndRefusesMalformedEscapes) {
    EXPECT_EQ(percent_decode("%2Fhome%2Fjo%20e%2FHALVO_1.mp4"), "/home/jo e/HALVO_1.mp4");
    EXPECT_EQ(percent_decode("%c3%a9"), "é");
    // "%00" is well-formed hex but refused, since a zero byte would cut a path short in C calls.
    // "a%0" shows that one bad escape voids the whole result, not just the tail.
    for (const char* bad : {"%", "%2", "%zz", "a%0", "%00"}) EXPECT_FALSE(percent_decode(bad)) << bad;
}

TEST(ByteRange, ServesSingleBytesRangesAndIgnoresEveryOtherHeader) {
    struct Case {
        const char* header;
        std::uint64_t first;
        std::uint64_t length;
    };
    const Case parts[] = {
        {"bytes=0-", 0, 1000},   {"bytes=0-99", 0, 100},   {"bytes=900-5000", 900, 100},
        {"bytes=-10", 990, 10},  {"bytes=-5000", 0, 1000}, {"bytes=999-999", 999, 1},
        {"Bytes=5-9", 5, 5},     {"bytes=0-99999999999999999999999", 0, 1000},
        {"bytes=-99999999999999999999999", 0, 1000},
    };
    for (const auto& c : parts) {
        // The last position is inclusive and clipped to the file: 900-5000 of 1000 bytes becomes
        // 900-999, length 100. A suffix counts from the end, so -10 starts at 990. Numbers too big
        // for 64 bits act as very large values, not as errors.
        const auto r = parse_byte_range(c.header, 1000, 0);
        ASSERT_EQ(r.kind, RangeRequest::Kind::part) << c.header;
        EXPECT_EQ(r.part.first, c.first) << c.header;
        EXPECT_EQ(r.part.length, c.length) << c.header;
    }
    for (const char* header : {"bytes=1000-", "bytes=1000-2000", "bytes=-0", "bytes=99999999999999999999999-"}) {
        EXPECT_EQ(parse_byte_range(header, 1000, 0).kind, RangeRequest::Kind::unsatisfiable) << header;
    }
    // An empty file has no byte 0, so even the widest range cannot be met.
    EXPECT_EQ(parse_byte_range("bytes=0-", 0, 0).kind, RangeRequest::Kind::unsatisfiable);
    // Another unit, several ranges, or nothing HTTP reads as a range: the header is ignored.
    for (const char* header : {"items=0-1", "bytes 0-1", "bytes", "bytes=", "bytes=-", "bytes=a-b", "bytes=5-4",
                               "bytes=99999999999999999999999-5", "bytes=0-1,5-6", "bytes= 0-1", "bytes=0-1 ",
                               "bytes=0--1", "bytes=+1-2", "bytes=1-2-3", "bytes=1000-1,2-3"}) {
        // Form is judged before size: "bytes=1000-1,2-3" starts past the end, yet is ignored as a
        // list instead of being unsatisfiable.
        EXPECT_EQ(parse_byte_range(header, 1000, 0).kind, RangeRequest::Kind::whole_file) << header;
    }
    // The third argument caps the length of a part, and 0 means no cap: 900 bytes remain from 100,
    // but 64 are granted.
    EXPECT_EQ(parse_byte_range("bytes=100-", 1000, 64).part.length, 64u);
}

class AssetFiles : public ::testing::Test {
protected:
    AssetFiles() {
        testkit::write_file(folder / "HALVO_1.mp4", "video");
        testkit::write_file(dir / "secret.mp4", "secret");
        // The link's own path satisfies the rule below, in both folder and extension; only
        // resolving it before asking the rules gets it refused.
        fs::create_symlink(dir / "secret.mp4", folder / "HALVO_2.mp4");
        // Admits direct children only, as the parent must equal the folder itself.
        rules.push_back([this](const fs::path& p) { return p.parent_path() == folder && p.extension() == ".mp4"; });
    }
    // Packs a whole absolute path into one URL segment, slashes included: "/tmp/a" becomes
    // "/%2Ftmp%2Fa".
    static std::string encode(const fs::path& p) {
        std::string out = "/";
        // Unsigned, because bytes of "é" would be negative as plain char: undefined for isalnum,
        // and printed with too many hex digits.
        for (unsigned char c : p.string()) {
            if (std::isalnum(c) || c == '.' || c == '_') {
                out.push_back(static_cast<char>(c));
            } else {
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", c);
                out += buffer;
            }
        }
        return out;
    }
    // Must stay declared before folder, whose initializer reads it.
    testkit::TempDir dir;
    // Resolved, as the rules compare resolved paths.
    fs::path folder = fs::canonical(dir.path()) / "Vidéos HALVO";
    std::vector<AssetRule> rules;
};

TEST_F(AssetFiles, ServesOnlyWhatARuleAdmits) {
    const auto ok = resolve_asset_file("localhost", encode(folder / "HALVO_1.mp4"), rules);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.size, 5u);
    EXPECT_EQ(ok.content_type, "video/mp4");

    struct Case {
        std::string host;
        std::string path;
        int status;
    };
    const Case refused[] = {
        {"localhost", encode(dir.path() / "secret.mp4"), 403},
        // ".." that leaves the folder once normalised.
        {"localhost", encode(folder) + "%2F..%2Fsecret.mp4", 403},
        // A link inside the folder that leads out of it.
        {"localhost", encode(folder / "HALVO_2.mp4"), 403},
        {"localhost", encode(folder / "absent.mp4"), 404},
        {"localhost", "/relative%2Fpath.mp4", 400},
        {"localhost", "/%2Ftmp%00.mp4", 400},
        {"other", encode(folder / "HALVO_1.mp4"), 404},
    };
    // Statuses tell the causes apart: 400 for a path that does not decode or is not absolute, 403
    // for one that no rule admits, 404 for an admitted file that does not exist or for another
    // host.
    for (const auto& c : refused) EXPECT_EQ(resolve_asset_file(c.host, c.path, rules).status, c.status) << c.path;
    EXPECT_EQ(resolve_asset_file("localhost", encode(folder / "HALVO_1.mp4"), {}).status, 403) << "no rule, no file";
}

}  // namespace
}  // namespace halvo::serve

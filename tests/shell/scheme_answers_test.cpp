/*
 * Sends page and local file requests straight to the scheme answerer, with a headless program in
 * place of a web engine, and checks the status, headers and content that come back. The fixture
 * first builds a compressed page table and a folder of clips, then the answerer over that table.
 * Page requests are looked up in the table, while file requests depend on the asset rule held by
 * the program. That rule is missing until a test installs it, so a test must do so before it
 * expects a file to be served.
 */
#include "app/scheme_answers.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>

#include "shell/headless/headless_app.hpp"
#include "tests/kit/brotli_text.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPolicy = "default-src 'self'; media-src 'self' halvo-asset:";

// As the web engine hands it over: the path still percent-encoded.
std::string encoded(const fs::path& p) {
    // This slash opens the URL path and is not part of the file's path, whose own slashes are
    // encoded: "/tmp/a" becomes "/%2Ftmp%2Fa".
    std::string out = "/";
    // Unsigned, because isalnum is undefined for negative values and a negative char would print
    // more than two hex digits. An é stored as the bytes C3 A9 becomes "%C3%A9".
    for (const unsigned char c : p.string()) {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%%%02X", c);
        out += std::isalnum(c) || c == '.' || c == '_' ? std::string(1, static_cast<char>(c)) : std::string(buffer);
    }
    return out;
}

std::string header(const shell::SchemeAnswer& a, const std::string& name) {
    for (const auto& [n, v] : a.headers) {
        if (n == name) return v;
    }
    // A visible marker, so that a missing header is not mistaken for one sent with an empty value.
    return "<absent>";
}

// One page, and a folder of recordings that the program's rule admits once it is installed.
class SchemeAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        packed = testkit::brotli_compressed(page);
        // The entry is given a pointer into `packed`, so `packed` is filled first and must stay
        // unchanged while the table is in use.
        table = {{"/index.html", reinterpret_cast<const unsigned char*>(packed.data()), packed.size()}};
        fs::create_directories(clips);
        // The pattern repeats only every 251 bytes, so a part cut at the wrong offset shows: byte
        // 0 is 0, byte 500 is 3500 % 251 = 237.
        for (int i = 0; i < 1000; ++i) video.push_back(static_cast<char>(i * 7 % 251));
        testkit::write_file(clips / "HALVO_1.mp4", video);
        testkit::write_file(dir.path() / "secret.mp4", video);
        fs::create_symlink(dir.path() / "secret.mp4", clips / "HALVO_2.mp4");
        answer = scheme_answerer(table, kPolicy);
    }

    // Admits only direct children of the folder, by exact comparison of the parent path; a file in
    // a subfolder would be refused.
    void admit_clips() {
        const fs::path folder = clips;
        program.allow_assets([folder](const fs::path& p) { return p.parent_path() == folder; });
    }

    shell::SchemeAnswer ask(std::string scheme, std::string path, std::optional<std::string> range = std::nullopt,
                            std::string host = "localhost") {
        return answer(program, shell::SchemeRequest{std::move(scheme), std::move(host), std::move(path), std::move(range)});
    }

    testkit::TempDir dir;
    // Canonical, because the rule compares paths exactly and a temporary folder may itself be
    // reached through a link. It is initialised from `dir`, which must therefore be declared
    // before it. The space and the accent put the percent-encoding to use.
    fs::path clips = fs::canonical(dir.path()) / "Vidéos HALVO";
    const std::string page = "<!doctype html><html lang=\"fr\"><title>HALVO</title>é</html>";
    std::string packed;
    std::vector<serve::PackedAsset> table;
    std::string video;
    shell::HeadlessApp program{shell::HeadlessOptions{}};
    shell::SchemeAnswerer answer;
};

// Every page answer, found or not, carries the policy: no document is ever shown without it.
TEST_F(SchemeAnswers, PagesComeFromTheTableUnderThePolicy) {
    struct Case {
        const char* host;
        const char* path;
        int status;
        const char* content_type;
    };
    // A decoded %00 must not cut the name short: ending there, it would read "/index.html" and be
    // found.
    const Case cases[] = {
        {"localhost", "/index.html", 200, "text/html"},
        {"localhost", "/ind%65x.html", 200, "text/html"},  // the path is decoded before the lookup
        {"localhost", "/missing.html", 404, "text/plain"},
        {"localhost", "/index%2.html", 404, "text/plain"},  // a malformed escape finds nothing
        {"localhost", "/index.html%00", 404, "text/plain"},
        {"evil.example", "/index.html", 404, "text/plain"},
    };
    for (const auto& c : cases) {
        const auto a = ask("halvo", c.path, std::nullopt, c.host);
        EXPECT_EQ(a.status, c.status) << c.host << c.path;
        EXPECT_EQ(a.content_type, c.content_type) << c.path;
        EXPECT_EQ(header(a, "Content-Type"), c.content_type) << c.path;
        EXPECT_EQ(header(a, "Content-Security-Policy"), kPolicy) << c.path;
        EXPECT_FALSE(a.file) << c.path;
        if (c.status == 200) {
            // The table holds the Brotli form, yet the body is expected as the original text.
            EXPECT_EQ(a.body, page) << c.path;
        }
    }
    // A page asked in parts is still the whole page.
    const auto ranged = ask("halvo", "/index.html", "bytes=0-3");
    EXPECT_EQ(ranged.status, 200);
    EXPECT_EQ(ranged.body, page);
}

TEST_F(SchemeAnswers, LocalFilesAreAnsweredWholeInAPartOr416UnderTheRulesOfTheMoment) {
    const std::string admitted = encoded(clips / "HALVO_1.mp4");
    // The same answerer refuses here and serves after the rule is installed, so the rule must be
    // consulted at each request.
    EXPECT_EQ(ask("halvo-asset", admitted).status, 403) << "no rule yet";
    admit_clips();

    const auto whole = ask("halvo-asset", admitted);
    EXPECT_EQ(whole.status, 200);
    // Stops the test here when there is no file, since the next check dereferences it.
    ASSERT_TRUE(whole.file);
    EXPECT_EQ(*whole.file, clips / "HALVO_1.mp4");
    EXPECT_EQ(whole.file_size, video.size());
    EXPECT_EQ(whole.content_type, "video/mp4");
    EXPECT_EQ(header(whole, "Accept-Ranges"), "bytes");
    EXPECT_EQ(header(whole, "Content-Range"), "<absent>");

    struct Case {
        const char* range;
        int status;
        const char* content_range;
        std::size_t first;
        std::size_t length;
    };
    // Both ends of a range are included, so 0-9 is ten bytes. A suffix counts from the end (1000 -
    // 10 = 990), and an end past the file is cut to 999. Starting at 1000 is one past the last
    // byte, and a suffix of zero selects nothing, hence 416.
    const Case cases[] = {
        {"bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
        {"bytes=500-", 206, "bytes 500-999/1000", 500, 500},
        {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=-0", 416, "bytes */1000", 0, 0},
    };
    for (const auto& c : cases) {
        const auto a = ask("halvo-asset", admitted, c.range);
        EXPECT_EQ(a.status, c.status) << c.range;
        EXPECT_EQ(header(a, "Content-Range"), c.content_range) << c.range;
        // Only a whole file is answered by its path; a part travels in the body.
        EXPECT_FALSE(a.file) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(a.reason, "Partial Content") << c.range;
            // Compared inside EXPECT_TRUE so that a failure does not print the binary bytes.
            EXPECT_TRUE(a.body == video.substr(c.first, c.length)) << c.range;
            EXPECT_EQ(header(a, "Content-Length"), std::to_string(c.length)) << c.range;
            EXPECT_EQ(header(a, "Content-Type"), "video/mp4") << c.range;
            EXPECT_EQ(header(a, "Accept-Ranges"), "bytes") << c.range;
        } else {
            EXPECT_EQ(a.reason, "Range Not Satisfiable") << c.range;
            EXPECT_EQ(a.body, "") << c.range;
        }
    }
    // A header that is not one range of bytes is not one: the whole file.
    for (const char* ignored : {"bytes=0-1,5-6", "items=0-1", "bytes=5-3"}) {
        // These get 200 rather than 416: two ranges, another unit, and a range whose first byte
        // comes after its last.
        const auto a = ask("halvo-asset", admitted, ignored);
        EXPECT_EQ(a.status, 200) << ignored;
        EXPECT_TRUE(a.file) << ignored;
    }
}

TEST_F(SchemeAnswers, RefusedFilesAreTextWithTheirReason) {
    admit_clips();
    struct Case {
        std::string scheme;
        std::string host;
        std::string path;
        int status;
        const char* reason;
    };
    // The linked clip's own parent is the admitted folder, so its 403 requires the rule to see the
    // link's target. The relative path lacks a second, encoded slash, so what follows the first
    // one is not absolute.
    const Case cases[] = {
        {"halvo-asset", "localhost", encoded(dir.path() / "secret.mp4"), 403, "Forbidden"},
        // A link inside the admitted folder that leads out of it.
        {"halvo-asset", "localhost", encoded(clips / "HALVO_2.mp4"), 403, "Forbidden"},
        {"halvo-asset", "localhost", encoded(clips / "absent.mp4"), 404, "Not Found"},
        {"halvo-asset", "localhost", "/relative%2Fpath.mp4", 400, "Bad Request"},
        {"halvo-asset", "other", encoded(clips / "HALVO_1.mp4"), 404, "Not Found"},
        {"file", "localhost", encoded(clips / "HALVO_1.mp4"), 404, "Not Found"},
    };
    for (const auto& c : cases) {
        // Asked with and without a range, because a refusal must come out the same either way,
        // never as a 206 or 416.
        for (const auto& range : {std::optional<std::string>(), std::optional<std::string>("bytes=0-")}) {
            const auto a = ask(c.scheme, c.path, range, c.host);
            EXPECT_EQ(a.status, c.status) << c.scheme << " " << c.path;
            EXPECT_EQ(a.reason, c.reason) << c.path;
            EXPECT_EQ(a.body, c.reason) << c.path;
            EXPECT_EQ(header(a, "Content-Type"), "text/plain") << c.path;
            EXPECT_EQ(header(a, "Content-Range"), "<absent>") << c.path;
            EXPECT_FALSE(a.file) << c.path;
        }
    }
}

}  // namespace
}  // namespace halvo::app

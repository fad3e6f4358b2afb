#include "shell/file_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

#include "tests/kit/temp_dir.hpp"

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;

struct Answer {
    int status = 0;
    std::string body;
    std::string content_range;
};

class LoopbackFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "clips");
        admitted = fs::canonical(dir.path() / "clips") / "partie é.mp4";
        outside = fs::canonical(dir.path()) / "secret.mp4";
        // Larger than one answer's slice, so that "bytes=0-" is cut.
        std::string bytes(5 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        content = bytes;
        for (const auto& f : {admitted, outside}) std::ofstream(f, std::ios::binary) << bytes;
        std::string error;
        const fs::path clips = admitted.parent_path();
        server = LoopbackFileServer::start(
            [clips] { return std::vector<AssetRule>{[clips](const fs::path& p) { return p.parent_path() == clips; }}; },
            &error);
        ASSERT_TRUE(server) << error;
    }

    Answer get(const std::string& address, const std::string& range = "") {
        const std::string prefix = "http://127.0.0.1:";
        const auto slash = address.find('/', prefix.size());
        httplib::Client client(address.substr(0, slash));
        httplib::Headers headers;
        if (!range.empty()) headers.emplace("Range", range);
        const auto res = client.Get(address.substr(slash), headers);
        if (!res) return {};
        return {res->status, res->body, res->get_header_value("Content-Range")};
    }

    // As the pages' encodeURIComponent does.
    static std::string encoded(const fs::path& p) {
        std::string out;
        for (const unsigned char c : p.string()) {
            if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
                out += static_cast<char>(c);
            } else {
                out += fmt::format("%{:02X}", c);
            }
        }
        return out;
    }

    halvo::testkit::TempDir dir;
    fs::path admitted, outside;
    std::string content;
    std::unique_ptr<LoopbackFileServer> server;
};

TEST_F(LoopbackFiles, ServeAdmittedFilesInSlicesOnlyUnderTheSecret) {
    const std::string base = server->base_address();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    const std::string secret = base.substr(base.find('/', 17) + 1, 64);
    const std::string root = base.substr(0, base.find('/', 17) + 1);
    std::string guessed = secret;
    guessed[0] = guessed[0] == '0' ? '1' : '0';

    const Answer whole = get(base + encoded(admitted));
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == content);

    const Answer open = get(base + encoded(admitted), "bytes=0-");
    EXPECT_EQ(open.status, 206);
    EXPECT_EQ(open.content_range, "bytes 0-4194303/5242880");
    EXPECT_TRUE(open.body == content.substr(0, 4 * 1024 * 1024));

    const Answer tail = get(base + encoded(admitted), "bytes=5242000-");
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.content_range, "bytes 5242000-5242879/5242880");
    EXPECT_TRUE(tail.body == content.substr(5242000));

    EXPECT_EQ(get(base + encoded(admitted), "bytes=6000000-").status, 416);
    EXPECT_EQ(get(base + encoded(outside)).status, 403);
    EXPECT_EQ(get(base + encoded(admitted.parent_path() / "absent.mp4")).status, 404);
    for (const std::string& address : {root + guessed + "/" + encoded(admitted), root + encoded(admitted),
                                       root + secret.substr(0, 63) + "/" + encoded(admitted)}) {
        EXPECT_EQ(get(address).status, 404) << address;
        EXPECT_EQ(get(address, "bytes=0-").status, 404) << address;
    }
}

}  // namespace
}  // namespace halvo::shell

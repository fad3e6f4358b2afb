// The self-updater against a local update site over HTTPS (the test CA stands in for the public
// roots): which manifests make an offer, what each failure says, and what an install leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "common/json.hpp"
#include "shell/updater.hpp"
#include "shell/updater_service.hpp"
#include "tests/kit/fake_server.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/test_ca.hpp"
#include "tests/kit/update_package.hpp"

namespace halvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::FakeServer;
using testkit::Reply;
using testkit::TarEntry;
using testkit::read_file;
using testkit::write_file;

// Every entry under root with its content (links and folders by name only).
std::vector<std::string> snapshot(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string line = it->path().lexically_relative(root).string();
        if (it->is_regular_file() && !it->is_symlink()) line += " = " + read_file(it->path());
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// An update site, an installed program at <tmp>/opt/HALVO and the updater pointed at both.
struct Site {
    testkit::TempDir dir;
    FakeServer server{testkit::test_certs().server_cert, testkit::test_certs().server_key};
    fs::path site = dir / "site";
    fs::path opt = dir / "opt";
    fs::path install = opt / "HALVO";
    fs::path arguments = dir / "arguments";
    testkit::SigningKey key = testkit::make_signing_key(site, "ours");
    Updater updater{UpdaterSettings{"", key.configured()}, "0.19.3"};

    Site() {
        testkit::lay_out_install(install, "installée 0.19.3", arguments);
        updater.set_for_tests(url("/app/latest.json"), testkit::test_certs().ca, install);
    }
    // The test certificate names localhost, as a public site's names its host.
    std::string url(const std::string& path) const { return fmt::format("https://localhost:{}{}", server.port(), path); }

    fs::path package(const std::string& marker) {
        const fs::path from = site / ("build-" + marker);
        testkit::lay_out_install(from, marker, arguments);
        const fs::path out = site / (marker + ".tar.gz");
        EXPECT_EQ(testkit::run_command(fmt::format("'{}/scripts/package' --from '{}' '{}' >/dev/null",
                                                   HALVO_SOURCE_DIR, from.string(), out.string())),
                  0);
        return out;
    }
    std::string manifest(const std::string& version, const std::string& signature) const {
        common::ordered_json m;
        m["version"] = version;
        m["notes"] = "Fond de la fiche plus clair.";
        m["pub_date"] = "2027-01-10T12:00:00Z";
        m["platforms"]["linux-x86_64"] = {{"url", url("/paquet.tar.gz")}, {"signature", signature}};
        return common::dump_json(m);
    }
    void publish(const std::string& version, const std::string& package_bytes, const std::string& signature) {
        server.on("GET", "/app/latest.json", Reply{200, manifest(version, signature)});
        server.on("GET", "/paquet.tar.gz", Reply{200, package_bytes, "application/gzip"});
    }
    bool package_requested() const {
        const auto r = server.requests();
        return std::any_of(r.begin(), r.end(), [](const auto& q) { return q.path == "/paquet.tar.gz"; });
    }
};

TEST(UpdateVersions, NewerByNumbersThenReleaseOverPreRelease) {
    struct Case {
        const char* candidate;
        const char* current;
        std::optional<bool> newer;
    };
    const Case cases[] = {
        {"0.19.4", "0.19.3", true},        {"0.20.0", "0.19.3", true},      {"1.0.0", "0.99.99", true},
        {"0.19.10", "0.19.9", true},       {"0.19.3", "0.19.3", false},     {"0.19.2", "0.19.3", false},
        {"0.20.0-beta", "0.19.3", true},   {"0.19.3-rc.1", "0.19.3", false}, {"0.19.3", "0.19.3-rc.1", true},
        {"0.19.3+build.7", "0.19.3", false}, {"v0.20.0", "0.19.3", std::nullopt}, {"0.20", "0.19.3", std::nullopt},
        {"0.20.0.1", "0.19.3", std::nullopt}, {"", "0.19.3", std::nullopt}, {"0.20.0-", "0.19.3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate;
}

TEST(UpdaterCheck, OffersOnlyANewerVersionAndKeepsItForTheInstall) {
    Site s;
    struct Case {
        const char* version;
        bool offered;
    };
    for (const Case c : {Case{"0.20.0", true}, Case{"0.19.4-beta", true}, Case{"0.19.3", false}, Case{"0.19.2", false},
                         Case{"0.19.3-rc.1", false}}) {
        s.server.on("GET", "/app/latest.json", Reply{200, s.manifest(c.version, "sig")});
        const auto found = s.updater.check(5s);
        EXPECT_EQ(found.error, std::nullopt) << c.version;
        ASSERT_EQ(found.offer.has_value(), c.offered) << c.version;
        if (c.offered) {
            EXPECT_EQ(found.offer->version, c.version);
            EXPECT_EQ(found.offer->url, s.url("/paquet.tar.gz"));
        }
    }
    // The last check found nothing: nothing is left to install.
    EXPECT_EQ(s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {}).error,
              "aucune mise à jour en attente pour la version 0.20.0");
}

TEST(UpdaterCheck, EachFailureSaysItsCause) {
    Site s;
    const auto& certs = testkit::test_certs();
    FakeServer stranger(certs.other_cert, certs.other_key);
    stranger.on("GET", "/app/latest.json", Reply{200, s.manifest("0.20.0", "sig")});
    common::json no_platform = common::json::parse(s.manifest("0.20.0", "sig"));
    no_platform["platforms"] = {{"windows-x86_64", no_platform["platforms"]["linux-x86_64"]}};
    common::json plain_url = common::json::parse(s.manifest("0.20.0", "sig"));
    plain_url["platforms"]["linux-x86_64"]["url"] = "http://localhost/paquet.tar.gz";

    struct Case {
        const char* what;
        Reply reply;
        std::string error;
        std::string endpoint = "";
        std::chrono::milliseconds timeout = 5s;
    };
    const std::vector<Case> cases = {
        {"not JSON", Reply{200, "<html>maintenance</html>"}, "manifeste des mises à jour illisible"},
        {"no platforms", Reply{200, R"({"version":"0.20.0"})"}, "manifeste des mises à jour illisible"},
        {"unreadable version", Reply{200, s.manifest("zéro", "sig")}, "manifeste des mises à jour illisible"},
        {"package over plain http", Reply{200, plain_url.dump()}, "manifeste des mises à jour illisible"},
        {"too large", Reply{200, std::string(2 << 20, ' ') + "{}"}, "manifeste des mises à jour illisible"},
        {"no package for this system", Reply{200, no_platform.dump()},
         "aucun paquet de mise à jour pour ce système (linux-x86_64)"},
        {"missing", Reply{404, "{}"}, "manifeste des mises à jour injoignable (statut 404)"},
        {"hanging", Reply{200, "{}", "application/json", 5s}, "manifeste des mises à jour injoignable (délai dépassé)",
         "", 300ms},
        {"untrusted certificate", Reply{200, "{}"}, "manifeste des mises à jour injoignable (certificat refusé)",
         fmt::format("https://localhost:{}/app/latest.json", stranger.port())},
        {"plain http endpoint", Reply{200, "{}"}, "manifeste des mises à jour injoignable (adresse refusée)",
         fmt::format("http://localhost:{}/app/latest.json", s.server.port())},
    };
    for (const auto& c : cases) {
        // A good offer first: a failed check must not leave it installable.
        s.updater.set_for_tests(s.url("/app/latest.json"), certs.ca, s.install);
        s.server.on("GET", "/app/latest.json", Reply{200, s.manifest("0.20.0", "sig")});
        ASSERT_TRUE(s.updater.check(5s).offer) << c.what;
        s.server.on("GET", "/app/latest.json", c.reply);
        if (!c.endpoint.empty()) s.updater.set_for_tests(c.endpoint, certs.ca, s.install);
        const auto found = s.updater.check(c.timeout);
        EXPECT_EQ(found.error, c.error) << c.what;
        EXPECT_FALSE(found.offer) << c.what;
        EXPECT_EQ(s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {}).error,
                  "aucune mise à jour en attente pour la version 0.20.0")
            << c.what;
    }
}

// The bridge's route end to end: the offer as the page reads it, the progress events in the
// page's form, the folder swapped, and the new program started with the same arguments.
TEST(UpdaterInstall, SwapsInASignedPackageAndStartsTheNewProgram) {
    Site s;
    const fs::path package = s.package("nouvelle 0.20.0");
    const std::string bytes = read_file(package);
    s.publish("0.20.0", bytes, testkit::sign_file(s.key, package));

    std::vector<std::string> answers;
    std::vector<std::string> progress;
    std::optional<fs::path> restarted;
    const UpdaterHost host{[](std::function<void()> task) { task(); },
                           [&](const std::string& payload) { progress.push_back(payload); },
                           [&](const fs::path& program) { restarted = program; }};
    auto responder = [&answers] {
        return Responder([&answers](bool ok, std::string payload) { answers.push_back((ok ? "ok " : "err ") + payload); });
    };
    ASSERT_TRUE(serve_updater_command(s.updater, "plugin:updater|check", {{"timeout", 30000}}, responder(), host));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], R"(ok {"version":"0.20.0","notes":"Fond de la fiche plus clair.","pub_date":"2027-01-10T12:00:00Z"})");
    ASSERT_TRUE(serve_updater_command(s.updater, "plugin:updater|download_and_install", {{"version", "0.20.0"}},
                                      responder(), host));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], "ok null");

    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), fmt::format(R"({{"event":"Started","contentLength":{}}})", bytes.size()));
    EXPECT_EQ(progress.back(), R"({"event":"Finished"})");
    std::uint64_t sum = 0;
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        const auto p = common::json::parse(progress[i]);
        ASSERT_EQ(p["event"], "Progress") << progress[i];
        sum += p["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(sum, bytes.size());

    ASSERT_EQ(restarted, s.install / "halvo-desktop");
    EXPECT_NE(read_file(s.install / "halvo-desktop").find("nouvelle 0.20.0"), std::string::npos);
    EXPECT_NE(read_file(s.install / "obs/bin/64bit/halvo-obs").find("nouvelle 0.20.0"), std::string::npos);
    // Only the replaced folder stays beside it, until the next start removes it.
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{".HALVO.maj-ancien", "HALVO"}));
    EXPECT_NE(read_file(s.opt / ".HALVO.maj-ancien/halvo-desktop").find("installée 0.19.3"), std::string::npos);
    // The next start removes it and what an interrupted install left, and nothing of anyone else.
    write_file(s.opt / ".HALVO.maj-4242.tar.gz", "reste");
    write_file(s.opt / ".HALVO.maj-4242.d/halvo-desktop", "reste");
    write_file(s.opt / ".HALVO-2.maj-ancien/garde", "à un autre");
    write_file(s.opt / "HALVO.maj-ancien", "à un autre");
    remove_update_leftovers(s.install);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{".HALVO-2.maj-ancien", "HALVO", "HALVO.maj-ancien"}));

    ASSERT_EQ(start_installed_program(*restarted, {"/ancien/halvo-desktop", "--minimized", "deux mots"}), std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(s.arguments) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(s.arguments), "--minimized\ndeux mots\n");
}

TEST(UpdaterInstall, RefusedPackagesChangeNothingAndLeaveNothing) {
    struct Case {
        const char* what;
        std::function<void(Site&)> publish;
        std::string error;
    };
    auto signed_tar = [](Site& s, const std::vector<TarEntry>& entries) {
        const fs::path file = s.site / "fait-main.tar.gz";
        testkit::write_tar_gz(file, entries);
        s.publish("0.20.0", read_file(file), testkit::sign_file(s.key, file));
    };
    const TarEntry program{"halvo-desktop", '0', "#!/bin/sh\n", "", 0755};
    const std::vector<Case> cases = {
        {"signature of another file",
         [](Site& s) {
             const fs::path good = s.package("nouvelle");
             write_file(s.site / "autre", "autre chose");
             s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, s.site / "autre"));
         },
         "signature du paquet refusée (signature fausse)"},
        {"signed with another key",
         [](Site& s) {
             const fs::path good = s.package("nouvelle");
             const auto other = testkit::make_signing_key(s.site, "autre");
             s.publish("0.20.0", read_file(good), testkit::sign_file(other, good));
         },
         "signature du paquet refusée (signé par une autre clé)"},
        {"tampered package",
         [](Site& s) {
             const fs::path good = s.package("nouvelle");
             std::string bytes = read_file(good);
             bytes[bytes.size() / 2] ^= 1;
             s.publish("0.20.0", bytes, testkit::sign_file(s.key, good));
         },
         "signature du paquet refusée (signature fausse)"},
        {"unreadable signature", [](Site& s) { s.publish("0.20.0", read_file(s.package("nouvelle")), "signature"); },
         "signature du paquet refusée (signature illisible)"},
        {"'..' entry", [&](Site& s) { signed_tar(s, {program, {"../evil", '0', "x"}}); },
         "paquet refusé : entrée hors du dossier : ../evil"},
        {"link out", [&](Site& s) { signed_tar(s, {program, {"etc", '2', "", "/etc"}}); },
         "paquet refusé : lien hors du dossier : etc"},
        {"no halvo-desktop", [&](Site& s) { signed_tar(s, {{"league-root-ca.pem", '0', "pem"}}); },
         "paquet refusé : halvo-desktop absent ou non exécutable"},
        {"halvo-desktop not executable", [&](Site& s) { signed_tar(s, {{"halvo-desktop", '0', "x", "", 0644}}); },
         "paquet refusé : halvo-desktop absent ou non exécutable"},
        {"download cut short",
         [](Site& s) {
             const fs::path good = s.package("nouvelle");
             s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
             s.server.on("GET", "/paquet.tar.gz",
                         Reply{200, read_file(good), "application/gzip", std::chrono::milliseconds(0), true});
         },
         "téléchargement du paquet impossible"},
        {"package gone",
         [](Site& s) {
             const fs::path good = s.package("nouvelle");
             s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
             s.server.on("GET", "/paquet.tar.gz", Reply{404, "{}"});
         },
         "téléchargement du paquet impossible (statut 404)"},
    };
    for (const auto& c : cases) {
        Site s;
        c.publish(s);
        const auto before = snapshot(s.install);
        ASSERT_TRUE(s.updater.check(5s).offer) << c.what;
        bool finished = false;
        const auto installed = s.updater.download_and_install(
            "0.20.0", [&](const UpdateProgress& p) { finished = finished || p.kind == UpdateProgress::Kind::Finished; });
        EXPECT_FALSE(installed.program) << c.what;
        EXPECT_EQ(installed.error.rfind(c.error, 0), 0u) << c.what << ": " << installed.error;
        EXPECT_EQ(snapshot(s.install), before) << c.what;
        EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"})) << c.what;
        EXPECT_FALSE(fs::exists(s.opt.parent_path() / "evil")) << c.what;
    }
}

TEST(UpdaterInstall, AFolderThatCannotTakeTheSwapIsRefusedBeforeDownloading) {
    Site s;
    const fs::path good = s.package("nouvelle");
    s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
    ASSERT_TRUE(s.updater.check(5s).offer);
    // A folder on a file system nobody may write to (even the superuser, who passes every mode check).
    const fs::path read_only = "/proc/sys/kernel/random";
    ASSERT_TRUE(fs::is_directory(read_only));
    s.updater.set_for_tests(s.url("/app/latest.json"), testkit::test_certs().ca, read_only);
    EXPECT_EQ(s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {}).error,
              "dossier d'installation non modifiable : /proc/sys/kernel/random");
    s.updater.set_for_tests(s.url("/app/latest.json"), testkit::test_certs().ca, s.opt / "absent");
    EXPECT_EQ(s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {}).error,
              "dossier d'installation non modifiable : " + (s.opt / "absent").string());
    EXPECT_FALSE(s.package_requested());
}

// A disk that fills during the download: the write fails (here the process's file size limit
// stands in for a full disk), the failure says so and the partial download goes.
TEST(UpdaterInstall, ADiskThatFillsDuringTheDownloadLeavesNothing) {
    Site s;
    std::string big(1 << 20, '\0');
    std::mt19937 random(7);
    for (auto& c : big) c = static_cast<char>(random());
    write_file(s.site / "gros.tar.gz", big);
    s.publish("0.20.0", big, testkit::sign_file(s.key, s.site / "gros.tar.gz"));
    ASSERT_TRUE(s.updater.check(5s).offer);
    const auto before = snapshot(s.install);

    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto installed = s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(installed.error.rfind("téléchargement du paquet impossible (écriture impossible : ", 0), 0u)
        << installed.error;
    EXPECT_EQ(snapshot(s.install), before);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"}));
}

}  // namespace
}  // namespace halvo::shell

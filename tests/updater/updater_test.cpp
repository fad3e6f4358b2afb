// The self-updater against a local update site over HTTPS (the test CA stands in for the public
// roots): which manifests make an offer, what each failure says, and what an install leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <random>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "app/launch_app.hpp"
#include "app/updates.hpp"
#include "common/json.hpp"
#include "core/dispatcher.hpp"
#include "core/log.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "shell/report.hpp"
#include "shell/single_instance.hpp"
#include "shell/successor.hpp"
#include "tests/kit/fake_server.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/test_ca.hpp"
#include "tests/kit/update_package.hpp"
#include "update/updater.hpp"
#include "update/updater_service.hpp"

namespace halvo::update {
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

    // `program`, when given, is the package's halvo-desktop.
    fs::path package(const std::string& marker, const std::string& program = "") {
        const fs::path from = site / ("build-" + marker);
        testkit::lay_out_install(from, marker, arguments);
        if (!program.empty()) write_file(from / "halvo-desktop", program);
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
                           [&](const fs::path& program) -> std::optional<std::string> {
                               restarted = program;
                               return std::nullopt;
                           }};
    auto responder = [&answers] {
        return shell::Responder([&answers](bool ok, std::string payload) { answers.push_back((ok ? "ok " : "err ") + payload); });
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
    EXPECT_EQ(read_file(s.install / "halvo-files.txt"),
              "halvo-desktop\nhalvo-files.txt\nleague-root-ca.pem\nobs/bin/64bit/halvo-obs\n");
    // Only the replaced files stay beside it, until the next start removes them.
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{".HALVO.maj-ancien", "HALVO"}));
    EXPECT_NE(read_file(s.opt / ".HALVO.maj-ancien/halvo-desktop").find("installée 0.19.3"), std::string::npos);
    // The next start removes them and what an interrupted install left, and nothing of anyone else,
    // even under a name that looks like one of the install's.
    write_file(s.opt / ".HALVO.maj-4242.tar.gz", "reste");
    write_file(s.opt / ".HALVO.maj-4242.d/halvo-desktop", "reste");
    write_file(s.opt / ".HALVO-2.maj-ancien/garde", "à un autre");
    write_file(s.opt / "HALVO.maj-ancien", "à un autre");
    write_file(s.opt / ".HALVO.maj-photos/vacances.jpg", "à l'utilisateur");
    write_file(s.opt / ".HALVO.maj-ancien/obs/notes.txt", "à l'utilisateur");
    remove_update_leftovers(s.install);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{".HALVO-2.maj-ancien", ".HALVO.maj-ancien", ".HALVO.maj-photos",
                                                        "HALVO", "HALVO.maj-ancien"}));
    EXPECT_EQ(snapshot(s.opt / ".HALVO.maj-ancien"), (std::vector<std::string>{"obs", "obs/notes.txt = à l'utilisateur"}));

    ASSERT_EQ(shell::start_successor(*restarted, {"/ancien/halvo-desktop", "--minimized", "deux mots"}), std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(s.arguments) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(s.arguments), "--minimized\ndeux mots\n");
}

// The new version is in place but the system refuses to run it, or it ends before it runs: the
// page is told, with the version still running, instead of a success; the replaced version is back
// in the folder (the next start would run it, not the one that failed) and the failed one goes at
// that start.
TEST(UpdaterInstall, ANewVersionThatCannotStartIsToldWithTheVersionStillRunning) {
    struct Case {
        const char* what;
        std::function<std::optional<std::string>(const fs::path& program, int lock)> restart;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"not executable",
         [](const fs::path& program, int) {
             fs::permissions(program, fs::perms(0644));
             return shell::start_successor(program, {"halvo-desktop"});
         },
         "Permission denied (os error 13)"},
        {"ends at its start",
         [](const fs::path& program, int lock) {
             write_file(program, "#!/bin/sh\nexit 1\n");
             return shell::start_successor(program, {"halvo-desktop"}, lock);
         },
         "la nouvelle version s'est arrêtée à son démarrage (code 1)"},
    };
    for (const auto& c : cases) {
        Site s;
        const fs::path package = s.package("nouvelle 0.20.0");
        s.publish("0.20.0", read_file(package), testkit::sign_file(s.key, package));
        auto instance = shell::claim_instance(s.site, "app.test", {{"halvo-desktop"}, "/"});
        ASSERT_TRUE(instance.guard) << instance.error;
        std::vector<std::string> answers;
        const UpdaterHost host{[](std::function<void()> task) { task(); }, [](const std::string&) {},
                               [&](const fs::path& program) { return c.restart(program, instance.guard->lock_fd()); }};
        auto responder = [&answers] {
            return shell::Responder([&answers](bool ok, std::string payload) { answers.push_back((ok ? "ok " : "err ") + payload); });
        };
        ASSERT_TRUE(s.updater.check(5s).offer);
        ASSERT_TRUE(serve_updater_command(s.updater, "plugin:updater|download_and_install", {{"version", "0.20.0"}},
                                          responder(), host));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], R"(ok {"restarted":false,"running":"0.19.3","error":")" + c.error + "\"}") << c.what;
        EXPECT_NE(read_file(s.install / "halvo-desktop").find("installée 0.19.3"), std::string::npos) << c.what;
        EXPECT_NE(read_file(s.install / "obs/bin/64bit/halvo-obs").find("installée 0.19.3"), std::string::npos) << c.what;
        remove_update_leftovers(s.install);
        EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"})) << c.what;
    }
}

// A package whose bytes changed after it was signed.
void publish_tampered_package(Site& s) {
    const fs::path good = s.package("nouvelle");
    std::string bytes = read_file(good);
    bytes[bytes.size() / 2] ^= 1;
    s.publish("0.20.0", bytes, testkit::sign_file(s.key, good));
}

// A manifest that names a package the site no longer has.
void publish_missing_package(Site& s) {
    const fs::path good = s.package("nouvelle");
    s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
    s.server.on("GET", "/paquet.tar.gz", Reply{404, "{}"});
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
    const TarEntry list{"halvo-files.txt", '0', "halvo-desktop\nhalvo-files.txt\n"};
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
         publish_tampered_package,
         "signature du paquet refusée (signature fausse)"},
        {"unreadable signature", [](Site& s) { s.publish("0.20.0", read_file(s.package("nouvelle")), "signature"); },
         "signature du paquet refusée (signature illisible)"},
        {"'..' entry", [&](Site& s) { signed_tar(s, {program, {"../evil", '0', "x"}}); },
         "paquet refusé : entrée hors du dossier : ../evil"},
        {"link out", [&](Site& s) { signed_tar(s, {program, {"etc", '2', "", "/etc"}}); },
         "paquet refusé : lien hors du dossier : etc"},
        {"no list of its files", [&](Site& s) { signed_tar(s, {program}); },
         "paquet refusé : liste des fichiers halvo-files.txt absente"},
        {"unreadable list", [&](Site& s) { signed_tar(s, {program, {"halvo-files.txt", '0', "halvo-desktop\n../x\n"}}); },
         "paquet refusé : liste des fichiers halvo-files.txt illisible"},
        {"a file outside its list", [&](Site& s) { signed_tar(s, {program, list, {"extra", '0', "x"}}); },
         "paquet refusé : fichier hors de sa liste : extra"},
        {"a listed file missing",
         [&](Site& s) {
             signed_tar(s, {program, {"halvo-files.txt", '0', "halvo-desktop\nhalvo-files.txt\nleague-root-ca.pem\n"}});
         },
         "paquet refusé : fichier de sa liste absent"},
        {"halvo-desktop not executable",
         [&](Site& s) { signed_tar(s, {{"halvo-desktop", '0', "x", "", 0644}, list}); },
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
         publish_missing_package,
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

// The install folder may hold only what its package installed: anything else there is the user's,
// and an update that moved the folder would take it along.
TEST(UpdaterInstall, AFolderHoldingAnythingElseIsNeverTouched) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::string refusal;  // "{}" stands for the install folder
    };
    const std::string foreign =
        "mise à jour impossible : le dossier {} contient « {} », qui ne vient pas du paquet de HALVO ; installe HALVO "
        "dans un dossier à lui seul";
    const std::string not_an_install =
        "mise à jour impossible : {} n'est pas un dossier installé depuis un paquet de HALVO (liste de ses fichiers "
        "absente ou illisible)";
    const std::vector<Case> cases = {
        {"a document beside the program", [](const fs::path& d) { write_file(d / "tax-return-2026.pdf", "%PDF"); },
         fmt::format(fmt::runtime(foreign), "{}", "tax-return-2026.pdf")},
        {"a folder of photos", [](const fs::path& d) { write_file(d / "photos/plage.jpg", "jpg"); },
         fmt::format(fmt::runtime(foreign), "{}", "photos")},
        {"a file among the program's", [](const fs::path& d) { write_file(d / "obs/bin/64bit/greffon.so", "so"); },
         fmt::format(fmt::runtime(foreign), "{}", "obs/bin/64bit/greffon.so")},
        {"a link the package did not make", [](const fs::path& d) { fs::create_symlink("/home", d / "maison"); },
         fmt::format(fmt::runtime(foreign), "{}", "maison")},
        {"a build or home folder: no list", [](const fs::path& d) { fs::remove(d / "halvo-files.txt"); }, not_an_install},
        {"a list reaching out of the folder",
         [](const fs::path& d) { write_file(d / "halvo-files.txt", "halvo-desktop\nhalvo-files.txt\n../../.bashrc\n"); },
         not_an_install},
    };
    for (const auto& c : cases) {
        Site s;
        const fs::path good = s.package("nouvelle");
        s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
        c.prepare(s.install);
        const auto before = snapshot(s.opt);
        ASSERT_TRUE(s.updater.check(5s).offer) << c.what;
        const auto installed = s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {});
        EXPECT_EQ(installed.error, fmt::format(fmt::runtime(c.refusal), s.install.string())) << c.what;
        EXPECT_FALSE(installed.program) << c.what;
        EXPECT_FALSE(s.package_requested()) << c.what;
        remove_update_leftovers(s.install);
        EXPECT_EQ(snapshot(s.opt), before) << c.what;
    }
}

// The folder is looked at again right before the swap: a file saved there during the download
// stops the update and stays where it was.
TEST(UpdaterInstall, AFileSavedThereDuringTheDownloadStopsTheSwap) {
    Site s;
    const fs::path good = s.package("nouvelle");
    s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
    ASSERT_TRUE(s.updater.check(5s).offer);
    const auto installed = s.updater.download_and_install("0.20.0", [&](const UpdateProgress& p) {
        if (p.kind == UpdateProgress::Kind::Finished) write_file(s.install / "notes.txt", "à moi");
    });
    EXPECT_EQ(installed.error, fmt::format("mise à jour impossible : le dossier {} contient « notes.txt », qui ne vient "
                                           "pas du paquet de HALVO ; installe HALVO dans un dossier à lui seul",
                                           s.install.string()));
    EXPECT_EQ(read_file(s.install / "notes.txt"), "à moi");
    EXPECT_NE(read_file(s.install / "halvo-desktop").find("installée 0.19.3"), std::string::npos);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"}));
}

TEST(UpdateVersions, TheSignedCommentMustNameANewerReleaseOfThisSystem) {
    const std::string form = "« HALVO <version> <système> » attendu";
    struct Case {
        const char* comment;
        const char* offered;
        std::string refusal;  // empty: vouches for the offer
    };
    const Case cases[] = {
        {"HALVO 0.20.0 linux-x86_64", "0.20.0", ""},
        {"HALVO 0.20.0-beta.1 linux-x86_64", "0.20.0-beta.1", ""},
        {"HALVO 0.18.0 linux-x86_64", "9.9.9", "signée pour la version 0.18.0, le manifeste annonce 9.9.9"},
        {"HALVO 0.20.0 linux-aarch64", "0.20.0", "signée pour le système linux-aarch64, pas pour linux-x86_64"},
        {"HALVO 0.19.3 linux-x86_64", "0.19.3", "la version signée 0.19.3 n'est pas plus récente que 0.19.3"},
        {"HALVO 0.19.2 linux-x86_64", "0.19.2", "la version signée 0.19.2 n'est pas plus récente que 0.19.3"},
        {"HALVO 0.20.0", "0.20.0", "commentaire de confiance « HALVO 0.20.0 » : " + form},
        {"HALVO  0.20.0 linux-x86_64", "0.20.0", "commentaire de confiance « HALVO  0.20.0 linux-x86_64 » : " + form},
        {"HALVO 0.20.0 linux-x86_64 ", "0.20.0", "commentaire de confiance « HALVO 0.20.0 linux-x86_64  » : " + form},
        {"HALVO v0.20.0 linux-x86_64", "v0.20.0", "commentaire de confiance « HALVO v0.20.0 linux-x86_64 » : " + form},
        {"halvo 0.20.0 linux-x86_64", "0.20.0", "commentaire de confiance « halvo 0.20.0 linux-x86_64 » : " + form},
        {"timestamp:1700000000\tfile:halvo.tar.gz", "0.20.0",
         "commentaire de confiance « timestamp:1700000000\tfile:halvo.tar.gz » : " + form},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signed_release_refusal(c.comment, c.offered, "linux-x86_64", "0.19.3").value_or(""), c.refusal)
            << c.comment;
    }
}

// What the signature vouches for is checked before the package is fetched: an old signed package
// served under a newer number, a signature for another system, the legacy form that signs the
// whole file.
TEST(UpdaterInstall, ASignatureThatDoesNotVouchForTheOfferIsRefusedBeforeDownloading) {
    struct Case {
        const char* what;
        const char* offered;
        std::string comment;
        bool legacy;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"an old release under a new number", "9.9.9", "HALVO 0.18.0 linux-x86_64", false,
         "signature du paquet refusée (signée pour la version 0.18.0, le manifeste annonce 9.9.9)"},
        {"the version alone", "0.20.0", "HALVO 0.20.0", false,
         "signature du paquet refusée (commentaire de confiance « HALVO 0.20.0 » : « HALVO <version> <système> » "
         "attendu)"},
        {"another system", "0.20.0", "HALVO 0.20.0 linux-aarch64", false,
         "signature du paquet refusée (signée pour le système linux-aarch64, pas pour linux-x86_64)"},
        {"the legacy form", "0.20.0", "HALVO 0.20.0 linux-x86_64", true,
         "signature du paquet refusée (ancienne forme « Ed », non prise en charge)"},
    };
    for (const auto& c : cases) {
        Site s;
        const fs::path good = s.package("nouvelle");
        s.publish(c.offered, read_file(good), testkit::sign_file(s.key, good, c.legacy, c.comment));
        const auto before = snapshot(s.install);
        ASSERT_TRUE(s.updater.check(5s).offer) << c.what;
        const auto installed = s.updater.download_and_install(c.offered, [](const UpdateProgress&) {});
        EXPECT_EQ(installed.error, c.error) << c.what;
        EXPECT_FALSE(s.package_requested()) << c.what;
        EXPECT_EQ(snapshot(s.install), before) << c.what;
        EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"})) << c.what;
    }
}

// A file system that cannot exchange two folders in one step: the update is refused rather than
// made in steps a kill could split, nothing installed changes and nothing is left beside it.
TEST(UpdaterInstall, AnExchangeTheFileSystemRefusesChangesNothing) {
    Site s;
    const fs::path good = s.package("nouvelle");
    s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
    s.updater.set_swap_steps_for_tests({[](const fs::path&, const fs::path&) { return EINVAL; }, rename_file});
    const auto before = snapshot(s.install);
    ASSERT_TRUE(s.updater.check(5s).offer);
    const auto installed = s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {});
    EXPECT_EQ(installed.error, "remplacement du dossier d'installation impossible (ce système de fichiers ne sait pas "
                               "échanger deux dossiers d'un coup) ; l'ancienne version reste en place");
    EXPECT_FALSE(installed.program);
    EXPECT_EQ(snapshot(s.install), before);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"}));
}

// A backup left by an earlier update while the folder lacks one of its files may hold the only copy
// of it: the start-up clean-up keeps it. The next update still replaces the folder with a whole
// version, and the start after it clears both old versions.
TEST(UpdaterInstall, ABackupHoldingTheOnlyCopyOfOldFilesIsKeptUntilAWholeVersionRuns) {
    Site s;
    const fs::path good = s.package("nouvelle");
    s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
    const fs::path backup = s.opt / ".HALVO.maj-ancien";
    fs::create_directories(backup);
    fs::rename(s.install / "league-root-ca.pem", backup / "league-root-ca.pem");
    fs::copy_file(s.install / "halvo-files.txt", backup / "halvo-files.txt");
    const auto kept = snapshot(backup);

    remove_update_leftovers(s.install);
    EXPECT_EQ(snapshot(backup), kept);
    ASSERT_TRUE(s.updater.check(5s).offer);
    const auto installed = s.updater.download_and_install("0.20.0", [](const UpdateProgress&) {});
    EXPECT_EQ(installed.error, "");
    ASSERT_EQ(installed.program, s.install / "halvo-desktop");
    EXPECT_NE(read_file(s.install / "league-root-ca.pem").find("nouvelle"), std::string::npos);
    EXPECT_EQ(snapshot(backup), kept);
    remove_update_leftovers(s.install);
    EXPECT_EQ(names_in(s.opt), (std::vector<std::string>{"HALVO"}));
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

// The program's own wiring on the headless backend: the pages' updater commands through the
// dispatcher, this program holding the instance and recording a game.
struct WiredProgram {
    Site& s;
    testkit::TempDir run;
    shell::InstanceClaim claim = shell::claim_instance(run.path(), "app.test", {{"halvo-desktop"}, "/"});
    std::shared_ptr<core::Dispatcher> dispatcher = std::make_shared<core::Dispatcher>();
    std::unique_ptr<shell::HeadlessApp> app;
    std::shared_ptr<record::state::RecordControl> control = std::make_shared<record::state::RecordControl>();

    explicit WiredProgram(Site& site) : s(site) {
        core::reset_log_for_tests();
        core::init_log(run / "logs");
        app::send_framework_reports_to_log();
        app::register_updater_services(*dispatcher);
        shell::AppHooks hooks;
        hooks.invoke = [d = dispatcher](shell::App& a, shell::CommandRequest r) { return d->invoke(a, std::move(r)); };
        app = std::make_unique<shell::HeadlessApp>(
            shell::HeadlessOptions{.args = {"/opt/HALVO/halvo-desktop", "--minimized"},
                                   .instance = std::shared_ptr<shell::InstanceGuard>(std::move(claim.guard))},
            std::move(hooks));
        app->instance()->listen([](shell::InstanceMessage) {});
        app->states().manage(control);
        app->states().manage(std::shared_ptr<Updater>(&s.updater, [](Updater*) {}));
    }
    ~WiredProgram() {
        shell::set_report_sink(nullptr);
        core::reset_log_for_tests();
    }
    std::string install() {
        const auto offer = app->call("plugin:updater|check", R"({"timeout":30000})");
        EXPECT_TRUE(offer.ok) << offer.payload;
        const auto done = app->call("plugin:updater|download_and_install", R"({"version":"0.20.0"})", 60s);
        return (done.ok ? "ok " : "err ") + done.payload;
    }
};

template <class Ready>
bool wait_until(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!ready() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return ready();
}

// An install while a game is recorded, or in the minute after it while its clips are still cut:
// the new version starts and says it runs; this program then quits as the tray's Quit does,
// ending the recording in order and waiting for its clips, instead of ending at once and losing
// them.
TEST(UpdaterWiring, AnInstallQuitsOnlyOnceTheGameIsFinished) {
    struct Case {
        const char* what;
        bool recording;  // else the recording has ended and the game's clips are being cut
    };
    for (const Case c : {Case{"during the recording", true}, Case{"while the clips are cut", false}}) {
        SCOPED_TRACE(c.what);
        Site s;
        // The new version notes its arguments, then says it runs, as the real one does once set up.
        const std::string program = fmt::format(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '{0}.part'\nmv '{0}.part' '{0}'\n"
            "printf r >&\"$HALVO_READY_FD\"\n",
            s.arguments.string());
        const fs::path package = s.package("nouvelle 0.20.0", program);
        s.publish("0.20.0", read_file(package), testkit::sign_file(s.key, package));
        WiredProgram w(s);
        w.control->busy.mark("HALVO_partie");
        w.control->builtin_recording = c.recording;
        auto loop = std::async(std::launch::async, [&w] { return w.app->run(); });

        EXPECT_EQ(w.install(), "ok null");
        EXPECT_EQ(read_file(s.arguments), "--minimized\n");
        const auto events = w.app->events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().target, "main");
        EXPECT_EQ(events.back().event, "plugin:updater|progress");
        EXPECT_EQ(events.back().payload, R"({"event":"Finished"})");

        // The recorder is told to end the recording; the program waits for it and its clips.
        ASSERT_TRUE(wait_until([&] { return w.control->quitting.load(); }));
        EXPECT_EQ(loop.wait_for(200ms), std::future_status::timeout) << "ended with the game under way";
        w.control->builtin_recording = false;
        EXPECT_EQ(loop.wait_for(200ms), std::future_status::timeout) << "ended while its clips were cut";
        w.control->busy.release("HALVO_partie");
        ASSERT_EQ(loop.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(loop.get(), 0);
        const std::string log = read_file(w.run / "logs/halvo.log");
        EXPECT_NE(log.find("[INFO] fin du programme demandée : mise à jour installée"), std::string::npos) << log;
        EXPECT_NE(log.find("[INFO] fin du programme : enregistrement et clips terminés en "), std::string::npos) << log;
    }
}

// Where each of `lines` is in `log`, one after the other: npos from the first that is missing on.
std::vector<std::size_t> places_in_order(const std::string& log, const std::vector<std::string>& lines) {
    std::vector<std::size_t> places;
    std::size_t from = 0;
    for (const auto& line : lines) {
        const auto at = from == std::string::npos ? std::string::npos : log.find(line, from);
        places.push_back(at);
        from = at == std::string::npos ? at : at + line.size();
    }
    return places;
}

// An install tells this program's log each step with the versions, once the version found however
// often the pages check; the new version is told which version it takes over from, for its own log.
TEST(UpdaterWiring, AnInstallTellsTheLogEachStepWithItsVersions) {
    Site s;
    const fs::path told = s.dir / "predecessor";
    const std::string program = fmt::format(
        "#!/bin/sh\nprintf '%s' \"$HALVO_PREDECESSOR_VERSION\" > '{0}.part'\nmv '{0}.part' '{0}'\n"
        "printf r >&\"$HALVO_READY_FD\"\n",
        told.string());
    const fs::path package = s.package("nouvelle 0.20.0", program);
    const std::string bytes = read_file(package);
    s.publish("0.20.0", bytes, testkit::sign_file(s.key, package));
    WiredProgram w(s);
    auto loop = std::async(std::launch::async, [&w] { return w.app->run(); });

    EXPECT_TRUE(w.app->call("plugin:updater|check", R"({"timeout":30000})").ok);
    EXPECT_EQ(w.install(), "ok null");
    EXPECT_EQ(read_file(told), "0.19.3");
    ASSERT_EQ(loop.wait_for(60s), std::future_status::ready);
    const std::string log = read_file(w.run / "logs/halvo.log");
    const std::vector<std::string> steps = {
        "[INFO] mise à jour : version 0.20.0 trouvée (version en cours : 0.19.3)\n",
        fmt::format("[INFO] mise à jour 0.20.0 : paquet téléchargé ({} octets)\n", bytes.size()),
        "[INFO] mise à jour 0.20.0 : signature du paquet vérifiée\n",
        fmt::format("[INFO] mise à jour 0.20.0 : installée dans {} ; la version 0.19.3 est gardée dans {}\n",
                    s.install.string(), (s.opt / ".HALVO.maj-ancien").string()),
        "[INFO] mise à jour : démarrage de la version 0.20.0 à la place de la version 0.19.3\n",
        "[INFO] mise à jour : la version 0.20.0 tourne ; la version 0.19.3 s'arrête\n",
    };
    const auto places = places_in_order(log, steps);
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_NE(places[i], std::string::npos) << steps[i] << log;
    EXPECT_EQ(log.find("trouvée", places[0] + steps[0].size()), std::string::npos) << "told twice:\n" << log;
    EXPECT_EQ(log.find("[ERREUR]"), std::string::npos) << log;
}

// An install that fails tells why, with both versions, and tells no step it did not make.
TEST(UpdaterWiring, AFailedInstallTellsTheLogWhy) {
    struct Case {
        const char* what;
        std::function<void(Site&)> publish;
        std::vector<std::string> steps;
        std::vector<std::string> not_made;
    };
    const std::string given_up = "[ERREUR] mise à jour de la version 0.19.3 vers la version 0.20.0 abandonnée : ";
    const std::vector<Case> cases = {
        {"tampered package",
         publish_tampered_package,
         {"[INFO] mise à jour : version 0.20.0 trouvée", "[INFO] mise à jour 0.20.0 : paquet téléchargé",
          given_up + "signature du paquet refusée (signature fausse)\n"},
         {"signature du paquet vérifiée", "installée dans", "démarrage de la version"}},
        {"package gone",
         publish_missing_package,
         {"[INFO] mise à jour : version 0.20.0 trouvée",
          given_up + "téléchargement du paquet impossible (statut 404)\n"},
         {"paquet téléchargé", "signature du paquet vérifiée", "installée dans", "démarrage de la version"}},
        {"a file of the user's in the folder",
         [](Site& s) {
             const fs::path good = s.package("nouvelle");
             s.publish("0.20.0", read_file(good), testkit::sign_file(s.key, good));
             write_file(s.install / "notes.txt", "à moi");
         },
         {"[INFO] mise à jour : version 0.20.0 trouvée",
          given_up + "mise à jour impossible : le dossier ", "/opt/HALVO contient « notes.txt »"},
         {"paquet téléchargé", "installée dans", "démarrage de la version"}},
    };
    for (const auto& c : cases) {
        Site s;
        c.publish(s);
        WiredProgram w(s);
        EXPECT_EQ(w.install().rfind("err ", 0), 0u) << c.what;
        EXPECT_FALSE(w.control->quitting) << c.what;
        const std::string log = read_file(w.run / "logs/halvo.log");
        const auto places = places_in_order(log, c.steps);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_NE(places[i], std::string::npos) << c.what << ": " << c.steps[i] << "\n" << log;
        }
        for (const auto& step : c.not_made) EXPECT_EQ(log.find(step), std::string::npos) << c.what << ": " << step;
    }
}

// A new version that ends at its start: the page hears it with the version still running, the
// program goes on (nothing quits, the instance is still here) and its log keeps why.
TEST(UpdaterWiring, ARestartThatFailsIsLoggedAndThisProgramGoesOn) {
    Site s;
    const fs::path package = s.package("nouvelle 0.20.0", "#!/bin/sh\necho 'bibliothèque absente' >&2\nexit 1\n");
    s.publish("0.20.0", read_file(package), testkit::sign_file(s.key, package));
    WiredProgram w(s);
    const std::string why = "la nouvelle version s'est arrêtée à son démarrage (code 1)";
    EXPECT_EQ(w.install(), R"(ok {"restarted":false,"running":"0.19.3","error":")" + why + "\"}");
    EXPECT_FALSE(w.control->quitting);
    const std::string log = read_file(w.run / "logs/halvo.log");
    EXPECT_NE(log.find("[ERREUR] mise à jour : la version 0.20.0 n'a pas pu démarrer (" + why +
                       ") ; la version 0.19.3 tourne encore"),
              std::string::npos)
        << log;
    const auto later = shell::claim_instance(w.run.path(), "app.test", {{"halvo-desktop"}, "/"});
    EXPECT_FALSE(later.guard) << "the instance is still this program's";
}

}  // namespace
}  // namespace halvo::update

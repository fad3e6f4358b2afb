#pragma once
// A League client for tests: a temporary Wine prefix that WINEPREFIX points at, and an HTTPS
// server on 127.0.0.1 with a test-CA certificate that answers the client's endpoints from a
// scripted state (game-flow phase, account, region, rune pages, champion select, game session,
// champion summary).
// It checks the Basic password like the real client and writes its lockfile where the program looks.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/fake_server.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::testkit {

// A fresh Wine prefix; WINEPREFIX names it until the object goes (the previous value comes back).
class WinePrefix {
public:
    WinePrefix();
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path drive_c() const { return path() / "drive_c"; }
    std::filesystem::path drive_d() const { return path() / "dosdevices" / "d:"; }
    // "C:\Riot Games\League of Legends" and its D: twin, inside the prefix.
    std::filesystem::path default_folder_c() const { return drive_c() / "Riot Games" / "League of Legends"; }
    std::filesystem::path default_folder_d() const { return drive_d() / "Riot Games" / "League of Legends"; }
    std::filesystem::path launcher_settings() const;
    void write_launcher_settings(const std::string& content) const;

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

std::string base64(std::string_view bytes);

class FakeLeagueClient {
public:
    // Starts the server and writes its lockfile into `folder` (default: the C: default folder).
    explicit FakeLeagueClient(const WinePrefix& prefix, std::string password = "m0t-de-passe_Test",
                              std::optional<std::filesystem::path> folder = std::nullopt);
    ~FakeLeagueClient();

    int port() const;
    const std::string& password() const { return password_; }
    std::filesystem::path lockfile() const { return folder_ / "lockfile"; }
    void write_lockfile() const;
    void remove_lockfile() const;
    // Quits: the server stops answering (connections refused) and the lockfile goes.
    void quit();
    // Starts again on a new port with a new password and a new lockfile.
    void restart(std::string password);

    // Scripted answers. The phase is a JSON text unless a whole reply is given.
    void set_phase(const std::string& phase);
    void set_phase_reply(Reply reply);
    void set_summoner(Reply reply);
    void set_region(Reply reply);
    void set_champ_select(Reply reply);
    void set_gameflow_session(Reply reply);
    void set_my_selection(Reply reply);
    // The game data's champion summary; by default a short one shaped like the client's.
    void set_champion_summary(Reply reply);
    // Rune pages: the list as the client keeps it, the inventory's ownedPageCount, a status for the
    // deletion of one page (e.g. 403 for a page the client protects), failing creations.
    void set_rune_pages(nlohmann::json pages);
    nlohmann::json rune_pages() const;
    void set_owned_page_count(std::int64_t count);
    void set_inventory(Reply reply);
    void fail_delete(std::int64_t id, int status);
    // The next `times` creations are answered with this status.
    void fail_create(int status, int times = 1);
    // A slow client: the next `times` creations are answered only after `delay`, the page made at
    // once or only at the end of that wait (when the refusals above are counted too). Meanwhile the
    // client answers other requests, a restore among them.
    enum class SlowCreation { made_then_answered, made_at_the_end };
    void slow_creations(std::chrono::milliseconds delay, SlowCreation how, int times = 1);
    void set_pages_reply(std::optional<Reply> reply);  // replaces the listing when set

    // Every answer waits this long (lets tests overlap requests).
    void set_answer_delay(std::chrono::milliseconds delay);
    // A client that stops answering with its process and lockfile still there (a stopped process,
    // a loaded machine): every request is taken and held unanswered until resume(), a quit, a
    // restart or the end; then the held ones are answered as the state is by then.
    void pause();
    void resume();

    std::vector<RecordedRequest> requests() const;
    void clear_requests();
    // "METHOD /path" of every request so far, in order.
    std::vector<std::string> request_lines() const;

private:
    struct State;
    void start();
    void stop_waits();
    const WinePrefix& prefix_;
    std::string password_;
    std::filesystem::path folder_;
    std::shared_ptr<State> state_;
    std::unique_ptr<FakeServer> server_;
};

}  // namespace halvo::testkit

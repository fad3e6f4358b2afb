/*
 * Plays the game's client for tests: a TLS server on a local port, and the lockfile that tells
 * where it listens and with which password. The replies and rune pages live in one State, shared
 * by the server's handlers and the setters and guarded by its mutex, so a test can change an
 * answer while requests run. The server has to start before the lockfile is written, because the
 * file holds its port. Held or slow requests wait on the State's condition variable and are
 * released before the server is taken down.
 */
#include "tests/kit/fake_league_client.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <stdexcept>

#include "tests/kit/test_ca.hpp"

namespace halvo::testkit {

using nlohmann::json;

WinePrefix::WinePrefix() {
    // The value is copied, since setenv may invalidate what getenv returned. A variable that was
    // not set leaves previous_ empty, and the destructor then removes it again. The environment
    // belongs to the whole process, so two prefixes must be destroyed in reverse order.
    if (const char* old = std::getenv("WINEPREFIX")) previous_ = old;
    ::setenv("WINEPREFIX", path().c_str(), 1);
}

WinePrefix::~WinePrefix() {
    if (previous_) {
        ::setenv("WINEPREFIX", previous_->c_str(), 1);
    } else {
        ::unsetenv("WINEPREFIX");
    }
}

std::filesystem::path WinePrefix::launcher_settings() const {
    return drive_c() / "ProgramData" / "Riot Games" / "Metadata" / "league_of_legends.live" /
           "league_of_legends.live.product_settings.yaml";
}

void WinePrefix::write_launcher_settings(const std::string& content) const {
    write_file(launcher_settings(), content);
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for an empty or one-byte input. At
    // most two bytes are left for the padding cases.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep bytes from 0x80 up from being sign-extended over the other bits.
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    }
    // "riot" shows both parts: the loop turns "rio" into "cmlv", and the remaining "t" becomes
    // "dA==".
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

// Outlives a restart: pages, replies and counters stay as the test left them, while the password
// and the two wait flags are set anew by start.
struct FakeLeagueClient::State {
    std::mutex mutex;
    std::string authorization;
    Reply phase{200, R"("None")"};
    Reply summoner{200, R"({"accountId":2418832,"displayName":"","gameName":"Ahri Sauvage","internalName":"",)"
                        R"("percentCompleteForNextLevel":42,"profileIconId":4568,"puuid":"5b1c0e7a-test",)"
                        R"("summonerId":90125,"summonerLevel":231,"tagLine":"EUW"})"};
    Reply region{200, R"({"locale":"fr_FR","region":"EUW","webLanguage":"fr","webRegion":"euw"})"};
    Reply champ_select{404, R"({"errorCode":"RPC_ERROR","httpStatus":404,"message":"No active delegate"})"};
    Reply gameflow_session{200, R"({"gameData":{"queue":{"id":-1},"teamOne":[],"teamTwo":[]},"phase":"None"})"};
    Reply my_selection{204, ""};
    // As the client sends it: the "None" placeholder first, then the champions in id order, names
    // in the client's language.
    Reply champion_summary{
        200,
        R"([{"id":-1,"name":"None","alias":"None","squarePortraitPath":"/lol-game-data/assets/v1/champion-icons/-1.png","roles":[]},)"
        R"({"id":1,"name":"Annie","alias":"Annie","squarePortraitPath":"/lol-game-data/assets/v1/champion-icons/1.png","roles":["mage","support"]},)"
        R"({"id":62,"name":"Wukong","alias":"MonkeyKing","squarePortraitPath":"/lol-game-data/assets/v1/champion-icons/62.png","roles":["fighter","tank"]},)"
        R"({"id":103,"name":"Ahri","alias":"Ahri","squarePortraitPath":"/lol-game-data/assets/v1/champion-icons/103.png","roles":["mage","assassin"]},)"
        R"({"id":20,"name":"Nunu et Willump","alias":"Nunu","squarePortraitPath":"/lol-game-data/assets/v1/champion-icons/20.png","roles":["tank","mage"]}])"};
    json pages = json::array();
    // With the initial 0 every creation is refused as "Max pages reached" until a test sets a
    // count.
    std::int64_t owned = 0;
    // When set, replaces the answer otherwise built from owned. It changes what is reported, not
    // the limit that create_page applies.
    std::optional<Reply> inventory;
    std::optional<Reply> pages_reply;
    // Page id to status. An entry stays in force, so repeated deletes of that page keep failing.
    std::map<std::int64_t, int> delete_fail;
    int create_fail_status = 0;
    int create_fail_times = 0;
    std::chrono::milliseconds create_delay{0};
    SlowCreation create_how = SlowCreation::made_then_answered;
    int slow_times = 0;
    bool stopping = false;  // slow creations and held requests give up their wait
    bool paused = false;
    // Signalled when paused or stopping changes.
    std::condition_variable changed;
    std::int64_t next_id = 1900000000;
    std::chrono::milliseconds delay{0};
};

namespace {

Reply rpc_error(int status, const std::string& message) {
    return Reply{status, json{{"errorCode", "RPC_ERROR"}, {"httpStatus", status}, {"message", message}}.dump()};
}

// A creation as the client answers it, within the slots it owns.
template <class State>
Reply create_page(State& st, const RecordedRequest& r) {
    // Planned failures come before the body is looked at, and each one uses up a count. The caller
    // holds the State's mutex.
    if (st.create_fail_times > 0) {
        --st.create_fail_times;
        return rpc_error(st.create_fail_status, "Échec de la création");
    }
    // Parsing without exceptions gives a discarded value for bad JSON, which is not an object and
    // so gets the 400.
    auto page = json::parse(r.body, nullptr, false);
    if (!page.is_object()) return rpc_error(400, "Invalid request body");
    std::int64_t editable = 0;
    // Only editable pages take up a slot: with 2 owned, two editable pages and five presets, the
    // next creation is refused.
    for (const auto& p : st.pages) editable += p.value("isEditable", false) ? 1 : 0;
    if (editable >= st.owned) return rpc_error(400, "Max pages reached");
    // Overwrites any id in the request. The ids only count up, so a deleted page's id is not given
    // out again.
    page["id"] = st.next_id++;
    page["isEditable"] = true;
    page["isDeletable"] = true;
    // The earlier pages stop being current; the new one keeps whatever the request said about
    // itself.
    for (auto& p : st.pages) p["current"] = false;
    st.pages.push_back(page);
    return Reply{200, page.dump()};
}

}  // namespace

FakeLeagueClient::FakeLeagueClient(const WinePrefix& prefix, std::string password,
                                   std::optional<std::filesystem::path> folder)
    : prefix_(prefix),
      password_(std::move(password)),
      folder_(folder.value_or(prefix.default_folder_c())),
      state_(std::make_shared<State>()) {
    // Starts the server first: the lockfile needs its port.
    start();
    write_lockfile();
}

FakeLeagueClient::~FakeLeagueClient() { stop_waits(); }

// Must run before the server is destroyed, so that no handler is left waiting for a resume that
// may not come. Released requests still go on to their normal answer.
void FakeLeagueClient::stop_waits() {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
}

int FakeLeagueClient::port() const { return server_ ? server_->port() : 0; }

void FakeLeagueClient::start() {
    {
        std::lock_guard lock(state_->mutex);
        state_->authorization = "Basic " + base64("riot:" + password_);
        // Cleared for the new server; left set by a quit or restart, it would make pause and slow
        // creations end at once.
        state_->stopping = false;
        state_->paused = false;
    }
    const auto& certs = test_certs();
    server_ = std::make_unique<FakeServer>(certs.server_cert, certs.server_key);
    // Handlers hold their own share of the State, so it lives as long as any of them.
    auto state = state_;
    // Every endpoint checks the password first, as the client does.
    auto guarded = [state](auto body) {
        return [state, body](const RecordedRequest& r) -> Reply {
            std::unique_lock lock(state->mutex);
            // A paused client holds the request before checking the password. The wait releases
            // the mutex, so the setters still work meanwhile.
            state->changed.wait(lock, [&] { return !state->paused || state->stopping; });
            if (r.header("Authorization") != state->authorization) return rpc_error(401, "Unauthorized");
            // Runs with the mutex held, so each reply is made from one consistent state.
            Reply reply = body(*state, r);
            // The larger delay wins; they are not added. A reply set with 200 ms under a general
            // delay of 500 ms waits 500. It travels in the reply, so the mutex is not held for its
            // length.
            reply.delay = std::max(reply.delay, state->delay);
            return reply;
        };
    };
    auto& s = *server_;
    s.on("GET", "/lol-gameflow/v1/gameflow-phase", guarded([](State& st, const RecordedRequest&) { return st.phase; }));
    s.on("GET", "/lol-summoner/v1/current-summoner",
         guarded([](State& st, const RecordedRequest&) { return st.summoner; }));
    s.on("GET", "/riotclient/region-locale", guarded([](State& st, const RecordedRequest&) { return st.region; }));
    s.on("GET", "/lol-champ-select/v1/session",
         guarded([](State& st, const RecordedRequest&) { return st.champ_select; }));
    s.on("GET", "/lol-gameflow/v1/session",
         guarded([](State& st, const RecordedRequest&) { return st.gameflow_session; }));
    s.on("GET", "/lol-game-data/assets/v1/champion-summary.json",
         guarded([](State& st, const RecordedRequest&) { return st.champion_summary; }));
    s.on("PATCH", "/lol-champ-select/v1/session/my-selection",
         guarded([](State& st, const RecordedRequest&) { return st.my_selection; }));
    s.on("GET", "/lol-perks/v1/pages", guarded([](State& st, const RecordedRequest&) {
             return st.pages_reply ? *st.pages_reply : Reply{200, st.pages.dump()};
         }));
    s.on("GET", "/lol-perks/v1/inventory", guarded([](State& st, const RecordedRequest&) {
             return st.inventory ? *st.inventory : Reply{200, json{{"ownedPageCount", st.owned}}.dump()};
         }));
    // Not wrapped in guarded, because a slow creation may have to wait between the password check
    // and the making of the page; the first two steps are repeated here.
    s.on("POST", "/lol-perks/v1/pages", [state](const RecordedRequest& r) -> Reply {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return !state->paused || state->stopping; });
        if (r.header("Authorization") != state->authorization) return rpc_error(401, "Unauthorized");
        std::chrono::milliseconds delay{0};
        auto how = SlowCreation::made_then_answered;
        // Counts this request as slow even when the creation is then refused.
        if (state->slow_times > 0) {
            --state->slow_times;
            delay = state->create_delay;
            how = state->create_how;
        }
        if (how == SlowCreation::made_at_the_end) {
            // The mutex is free during this wait, so a listing asked for meanwhile does not show
            // the page yet. Stopping cuts the wait short.
            state->changed.wait_for(lock, delay, [&] { return state->stopping; });
            // The time has been spent already; kept, it would delay the answer a second time.
            delay = std::chrono::milliseconds(0);
        }
        Reply reply = create_page(*state, r);
        // For made_then_answered the page exists from here on while its answer is still held back,
        // so a caller that gives up can find the page in the list.
        reply.delay = std::max({reply.delay, delay, state->delay});
        return reply;
    });
    // Deletes land here because the page id is part of the path. Everything else without a handler
    // gets the 404.
    s.otherwise(guarded([](State& st, const RecordedRequest& r) -> Reply {
        const std::string prefix = "/lol-perks/v1/pages/";
        if (r.method != "DELETE" || r.path.rfind(prefix, 0) != 0) return rpc_error(404, "Not found");
        std::int64_t id = 0;
        try {
            id = std::stoll(r.path.substr(prefix.size()));
        } catch (...) {
            return rpc_error(400, "Invalid page id");
        }
        // Checked before the search, so a refused page stays in the list, and an id that does not
        // exist can be made to fail as well.
        if (const auto f = st.delete_fail.find(id); f != st.delete_fail.end()) return rpc_error(f->second, "Refused");
        for (auto it = st.pages.begin(); it != st.pages.end(); ++it) {
            if (it->value("id", std::int64_t{-1}) == id) {
                // The erase invalidates the iterator, so the loop has to be left at once.
                st.pages.erase(it);
                return Reply{204, ""};
            }
        }
        return rpc_error(404, "No such page");
    }));
}

void FakeLeagueClient::write_lockfile() const {
    // Five fields split by colons, the third and fourth being port and password: port 50000 and
    // password "pw" give "LeagueClient:41236:50000:pw:https".
    write_file(lockfile(), "LeagueClient:41236:" + std::to_string(port()) + ":" + password_ + ":https");
}

void FakeLeagueClient::remove_lockfile() const {
    std::error_code ec;
    // The error code form does not throw, so a lockfile that is already gone is no failure.
    std::filesystem::remove(lockfile(), ec);
}

void FakeLeagueClient::quit() {
    stop_waits();
    server_.reset();
    remove_lockfile();
}

// The State carries over, so rune pages survive the restart. Until the lockfile is written again,
// the old one names a server that is gone.
void FakeLeagueClient::restart(std::string password) {
    stop_waits();
    server_.reset();
    password_ = std::move(password);
    start();
    write_lockfile();
}

// Each use makes a setter that swaps one reply under the mutex; the next request sees it, and a
// reply already returned by its handler is not changed.
#define HALVO_FAKE_SETTER(name, member)               \
    void FakeLeagueClient::name(Reply reply) {        \
        std::lock_guard lock(state_->mutex);          \
        state_->member = std::move(reply);            \
    }
HALVO_FAKE_SETTER(set_phase_reply, phase)
HALVO_FAKE_SETTER(set_summoner, summoner)
HALVO_FAKE_SETTER(set_region, region)
HALVO_FAKE_SETTER(set_champ_select, champ_select)
HALVO_FAKE_SETTER(set_gameflow_session, gameflow_session)
HALVO_FAKE_SETTER(set_my_selection, my_selection)
HALVO_FAKE_SETTER(set_champion_summary, champion_summary)
HALVO_FAKE_SETTER(set_inventory, inventory)
#undef HALVO_FAKE_SETTER

void FakeLeagueClient::set_phase(const std::string& phase) { set_phase_reply(Reply{200, json(phase).dump()}); }

// Takes the list as given: neither the owned count nor next_id is adjusted to it.
void FakeLeagueClient::set_rune_pages(json pages) {
    std::lock_guard lock(state_->mutex);
    state_->pages = std::move(pages);
}

json FakeLeagueClient::rune_pages() const {
    std::lock_guard lock(state_->mutex);
    return state_->pages;
}

void FakeLeagueClient::set_owned_page_count(std::int64_t count) {
    std::lock_guard lock(state_->mutex);
    state_->owned = count;
}

void FakeLeagueClient::fail_delete(std::int64_t id, int status) {
    std::lock_guard lock(state_->mutex);
    state_->delete_fail[id] = status;
}

// The next `times` creations get this status, after which they work again; 0 cancels failures
// still planned.
void FakeLeagueClient::fail_create(int status, int times) {
    std::lock_guard lock(state_->mutex);
    state_->create_fail_status = status;
    state_->create_fail_times = times;
}

void FakeLeagueClient::slow_creations(std::chrono::milliseconds delay, SlowCreation how, int times) {
    std::lock_guard lock(state_->mutex);
    state_->create_delay = delay;
    state_->create_how = how;
    state_->slow_times = times;
}

// An empty value brings back the answer made from the stored pages. While a reply is set,
// creations and deletes still change those pages unseen.
void FakeLeagueClient::set_pages_reply(std::optional<Reply> reply) {
    std::lock_guard lock(state_->mutex);
    state_->pages_reply = std::move(reply);
}

void FakeLeagueClient::set_answer_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(state_->mutex);
    state_->delay = delay;
}

void FakeLeagueClient::pause() {
    std::lock_guard lock(state_->mutex);
    state_->paused = true;
}

void FakeLeagueClient::resume() {
    std::lock_guard lock(state_->mutex);
    state_->paused = false;
    // Wakes all held requests; each then goes on to its password check.
    state_->changed.notify_all();
}

std::vector<RecordedRequest> FakeLeagueClient::requests() const {
    // The record is kept by the server, so after quit the list is empty.
    return server_ ? server_->requests() : std::vector<RecordedRequest>{};
}

void FakeLeagueClient::clear_requests() {
    if (server_) server_->clear_requests();
}

std::vector<std::string> FakeLeagueClient::request_lines() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r.method + " " + r.path);
    return out;
}

}  // namespace halvo::testkit

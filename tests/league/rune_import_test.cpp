/*
 * Sends rune pages to the import_runes command and compares the answer, the requests that reached
 * a fake League client, the pages left there and the log lines. RuneImport connects the fixture
 * and goes through app.call, so argument decoding is covered as well. SlowClient calls
 * league::import_runes directly, because its cases need a short patience and a short HTTP limit.
 * Pages, slot counts and failures must be set on the fake before the import, since the order of
 * listing, inventory, deletion and creation is part of what is checked. The fixture's log file is
 * shared by the imports within a test, so loops either reset it or remember where they started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "league/rune_import.hpp"
#include "tests/league/league_fixture.hpp"

using namespace halvo;
using common::json;
using testkit::Reply;

namespace {

// Nine ids, the length an import must have; 5008 stands twice on purpose, as repeated ids are
// accepted.
constexpr const char* kPerks = "[8112,8139,8138,8135,8226,8210,5008,5008,5002]";

// The styles and the perks are pasted in as raw JSON text, not as numbers, so that a case can send
// what an integer parameter could not hold, such as 8100.5 or 9223372036854775808. The name is not
// escaped: a quote or backslash in it would break the document.
std::string page_arg(const std::string& name = "HALVO Ahri Mid", const std::string& perks = kPerks,
                     const std::string& primary = "8100", const std::string& sub = "8200") {
    return R"({"page":{"name":")" + name + R"(","primaryStyleId":)" + primary + R"(,"subStyleId":)" + sub +
           R"(,"selectedPerkIds":)" + perks + "}}";
}

// A rune page as the client lists it.
json client_page(std::int64_t id, const std::string& name, bool editable, bool current) {
    // One flag drives two members each: editable also sets isDeletable, current also sets
    // isActive. Styles and perks differ from those of page_arg, so a page put back cannot be
    // mistaken for an imported one.
    return json{{"id", id},
                {"name", name},
                {"isEditable", editable},
                {"isDeletable", editable},
                {"current", current},
                {"isActive", current},
                {"order", 0},
                {"primaryStyleId", 8000},
                {"subStyleId", 8300},
                {"selectedPerkIds", json::array({8010, 9111, 9104, 8299, 8304, 8321, 5005, 5008, 5001})}};
}

class RuneImport : public leaguetest::LeagueTest {
protected:
    // The credentials are in place before each test body runs; a test that wants the client closed
    // has to take them away again.
    RuneImport() { connect(); }
    shell::HeadlessApp::Answer import(const std::string& body = page_arg()) { return app.call("import_runes", body); }
    // Keeps the order in which the fake holds its pages, which lets tests check that a created
    // page comes last.
    std::vector<std::string> page_names() const {
        std::vector<std::string> out;
        for (const auto& p : client.rune_pages()) out.push_back(p["name"]);
        return out;
    }
};

struct RefusalCase {
    const char* name;
    std::string body;
    std::string answer;
};

TEST_F(RuneImport, BadPagesAreRefusedBeforeAnyRequest) {
    // Starts the answers for arguments that cannot be decoded. A page that decodes but breaks a
    // rule on its content gets the bare "page invalide" instead.
    const std::string bridge = "invalid args `page` for command `import_runes`: ";
    // Shape is judged before content: the page without subStyleId also has no perks, yet the
    // missing field is what gets reported. The case "above the range" uses 9223372036854775808,
    // one more than the largest signed 64-bit integer. "HALV" is one letter short of the prefix
    // HALVO, and the prefix is compared with its letter case.
    const RefusalCase cases[] = {
        {"other letter case", page_arg("Halvo Ahri Mid"), "page invalide"},
        {"shorter than the prefix", page_arg("HALV"), "page invalide"},
        {"only spaces", page_arg("     "), "page invalide"},
        {"eight perks", page_arg("HALVO x", "[1,2,3,4,5,6,7,8]"), "page invalide"},
        {"ten perks", page_arg("HALVO x", "[1,2,3,4,5,6,7,8,9,10]"), "page invalide"},
        {"a zero perk", page_arg("HALVO x", "[1,2,3,4,0,6,7,8,9]"), "page invalide"},
        {"style 0", page_arg("HALVO x", kPerks, "0"), "page invalide"},
        {"negative style", page_arg("HALVO x", kPerks, "8100", "-8200"), "page invalide"},
        {"five elements", R"({"page":["HALVO x",8100,8200,[1,2,3,4,5,6,7,8,9],1]})",
         bridge + "invalid length 5, expected struct RunePage with 4 elements"},
        {"member twice", R"({"page":{"name":"HALVO a","name":"HALVO b","primaryStyleId":1,"subStyleId":1,"selectedPerkIds":[]}})",
         bridge + "duplicate field `name`"},
        {"member missing", R"({"page":{"name":"HALVO a","primaryStyleId":1,"selectedPerkIds":[]}})",
         bridge + "missing field `subStyleId`"},
        {"fraction", page_arg("HALVO x", kPerks, "8100.5"), bridge + "invalid type: floating point `8100.5`, expected i64"},
        {"above the range", page_arg("HALVO x", kPerks, "9223372036854775808"),
         bridge + "invalid value: integer `9223372036854775808`, expected i64"},
        {"perk as text", page_arg("HALVO x", R"([1,2,3,4,5,6,7,8,"9"])"), bridge + "invalid type: string \"9\", expected i64"},
        {"name not a text", R"({"page":{"name":5,"primaryStyleId":1,"subStyleId":1,"selectedPerkIds":[]}})",
         bridge + "invalid type: integer `5`, expected a string"},
        {"a text", R"({"page":"HALVO"})", bridge + "invalid type: string \"HALVO\", expected struct RunePage"},
        {"missing", "{}", "command import_runes missing required key page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = import(c.body);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.payload, c.answer);
    }
    // The fixture is connected, so an empty list means the refusal came before the network and not
    // from a missing client. Checked once after the loop, it covers all the cases.
    EXPECT_TRUE(client.requests().empty());
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(RuneImport, ArrayFormAndExtraMembersAreAccepted) {
    client.set_owned_page_count(5);
    // In the array form position gives the meaning: name, primary style, sub style, perks. The
    // object form has its members in another order, and its unknown member repeats the key "a":
    // duplicates count as errors for the page's own fields, not inside ignored ones.
    const std::string forms[] = {
        R"({"page":["HALVO Ahri Mid",8100,8200,[8112,8139,8138,8135,8226,8210,5008,5008,5002]]})",
        R"({"page":{"selectedPerkIds":[8112,8139,8138,8135,8226,8210,5008,5008,5002],"subStyleId":8200,)"
        R"("primaryStyleId":8100,"name":"HALVO Ahri Mid","extra":{"a":1,"a":2}}})",
    };
    for (const auto& body : forms) {
        const auto answer = import(body);
        EXPECT_TRUE(answer.ok) << answer.payload;
        EXPECT_EQ(answer.payload, R"("HALVO Ahri Mid")");
    }
    // The second import replaced the first one's page.
    EXPECT_EQ(page_names(), std::vector<std::string>{"HALVO Ahri Mid"});
}

TEST_F(RuneImport, NeedsTheClient) {
    // Undoes the connect() of the constructor. The fake itself goes on running, so a request sent
    // in spite of this would show up in its list.
    shared().set_credentials(std::nullopt);
    EXPECT_EQ(import().payload, "client fermé");
    EXPECT_TRUE(client.requests().empty());
}

TEST_F(RuneImport, ReplacesItsOwnPageWithoutAskingForTheInventory) {
    // Five slots for four pages: even with room to spare, the program's own page is replaced, not
    // joined by a second one.
    client.set_owned_page_count(5);
    // Page 11 has the prefix but is not editable, so it is passed over. Page 12 is the first that
    // is both, and it alone goes; page 13 would qualify too but stays.
    client.set_rune_pages(json::array({client_page(10, "Mes runes", true, true),
                                       client_page(11, "HALVO protégée", false, false),
                                       client_page(12, "HALVO Zed Mid", true, false),
                                       client_page(13, "HALVO Lux Sup", true, false)}));
    const auto answer = import();
    ASSERT_TRUE(answer.ok) << answer.payload;
    EXPECT_EQ(client.request_lines(), (std::vector<std::string>{"GET /lol-perks/v1/pages", "DELETE /lol-perks/v1/pages/12",
                                                                "POST /lol-perks/v1/pages"}));
    // Compared as text, so the order of the members counts: json writes object keys sorted by
    // name. The new page is also asked to be the current one.
    EXPECT_EQ(client.requests().back().body,
              R"({"current":true,"name":"HALVO Ahri Mid","primaryStyleId":8100,)"
              R"("selectedPerkIds":[8112,8139,8138,8135,8226,8210,5008,5008,5002],"subStyleId":8200})");
    EXPECT_EQ(page_names(), (std::vector<std::string>{"Mes runes", "HALVO protégée", "HALVO Lux Sup", "HALVO Ahri Mid"}));
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[INFO] runes importées : HALVO Ahri Mid"});
}

// One listing and slot count with the exact requests, answer and log they must lead to.
struct SlotCase {
    const char* name;
    json pages;
    // The number of pages the inventory reports as owned, that is, the slots to fill.
    std::int64_t owned;
    std::vector<std::string> requests;
    std::string answer;  // JSON text on success, else the error
    std::vector<std::string> log;
};

TEST_F(RuneImport, FreeSlotOrThePageToGiveUp) {
    const std::string list = "GET /lol-perks/v1/pages", inventory = "GET /lol-perks/v1/inventory",
                      create = "POST /lol-perks/v1/pages";
    const std::string imported = "[INFO] runes importées : HALVO Ahri Mid";
    const std::string replaced = "[INFO] runes : page active remplacée, faute de place libre";
    // With two pages and three slots, nothing is deleted. With two pages and two slots, the
    // current page 2 goes although page 1 comes first. In the third case the current page is not
    // editable, so the choice falls to the first editable one, again page 2. When there is neither
    // a slot nor an editable page, the requests end with the inventory.
    const SlotCase cases[] = {
        {"a free slot", json::array({client_page(1, "A", true, true), client_page(2, "B", true, false)}), 3,
         {list, inventory, create}, R"("HALVO Ahri Mid")", {imported}},
        {"full: the current page goes", json::array({client_page(1, "A", true, false), client_page(2, "B", true, true)}), 2,
         {list, inventory, "DELETE /lol-perks/v1/pages/2", create}, R"("HALVO Ahri Mid")", {replaced, imported}},
        {"full, none current: the first editable goes",
         json::array({client_page(1, "Auto", false, true), client_page(2, "B", true, false), client_page(3, "C", true, false)}),
         2, {list, inventory, "DELETE /lol-perks/v1/pages/2", create}, R"("HALVO Ahri Mid")", {replaced, imported}},
        {"own page not editable is ignored",
         json::array({client_page(1, "HALVO vieille", false, false), client_page(2, "B", true, true)}), 1,
         {list, inventory, "DELETE /lol-perks/v1/pages/2", create}, R"("HALVO Ahri Mid")", {replaced, imported}},
        {"own page without integer id is ignored",
         json::array({json{{"id", "x"}, {"name", "HALVO x"}, {"isEditable", true}}}), 2, {list, inventory, create},
         R"("HALVO Ahri Mid")", {imported}},
        {"no pages, one owned", json::array(), 1, {list, inventory, create}, R"("HALVO Ahri Mid")", {imported}},
        {"no pages, none owned", json::array(), 0, {list, inventory}, "aucune page libre",
         {"[WARN] runes : aucune page modifiable"}},
        {"nothing editable", json::array({client_page(1, "Auto", false, true)}), 0, {list, inventory},
         "aucune page libre", {"[WARN] runes : aucune page modifiable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // log_lines() reads the whole file, so lines of an earlier case would spoil the
        // comparison. The log is reset, its file removed and then opened anew, in that order.
        core::reset_log_for_tests();
        std::filesystem::remove(log_dir / "halvo.log");
        core::init_log(log_dir.path());
        client.set_rune_pages(c.pages);
        client.set_owned_page_count(c.owned);
        // The fake collects requests across imports; without this the exact list of a case would
        // start with those of the one before.
        client.clear_requests();
        const auto answer = import();
        EXPECT_EQ(answer.payload, c.answer);
        EXPECT_EQ(client.request_lines(), c.requests);
        EXPECT_EQ(log_lines(), c.log);
    }
}

TEST_F(RuneImport, OddListingAndInventoryAnswers) {
    // A listing that is not an array counts as no pages; an inventory without an integer count as 0.
    client.set_pages_reply(Reply{200, R"({"pages":[]})"});
    // The count is the text "3", not a number, so it is taken as 0 and, with no pages listed,
    // leaves nothing to use or give up.
    client.set_inventory(Reply{200, R"({"ownedPageCount":"3"})"});
    EXPECT_EQ(import().payload, "aucune page libre");
    client.set_inventory(Reply{200, R"({"ownedPageCount":1})"});
    client.set_owned_page_count(1);
    EXPECT_EQ(import().payload, R"("HALVO Ahri Mid")");

    // The odd listing is still in place here: it passes as empty, so the import gets as far as the
    // inventory and reports that status.
    client.set_inventory(Reply{503, "{}"});
    EXPECT_EQ(import().payload, "statut 503");
    // The listing is read first, so its unreadable body decides the answer and the 503 set for the
    // inventory no longer matters.
    client.set_pages_reply(Reply{200, "pas du json"});
    EXPECT_EQ(import().payload, "réponse illisible");
    client.quit();
    EXPECT_EQ(import().payload, "client injoignable");
}

TEST_F(RuneImport, RefusedDeletionStopsTheImport) {
    client.set_owned_page_count(1);
    client.set_rune_pages(json::array({client_page(7, "Mes runes", true, true)}));
    // The only slot is taken by page 7, so the import has to delete it, and the client says no.
    client.fail_delete(7, 403);
    const auto answer = import();
    EXPECT_EQ(answer.payload, "statut 403");
    // The deletion being the last request shows that no creation was tried after it. The answer
    // carries no note about a page put back, since none was lost.
    EXPECT_EQ(client.request_lines().back(), "DELETE /lol-perks/v1/pages/7");
    EXPECT_EQ(page_names(), std::vector<std::string>{"Mes runes"});
}

TEST_F(RuneImport, FailedCreationPutsTheDeletedPageBack) {
    client.set_owned_page_count(1);
    const auto mine = client_page(7, "Mes runes", true, true);
    client.set_rune_pages(json::array({mine}));
    // Refuses a single creation: the import's own fails, and the one that restores the page goes
    // through.
    client.fail_create(500);
    const auto answer = import();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, "statut 500 ; page « Mes runes » remise en place");
    const auto requests = client.requests();
    // The six are listing, inventory, deletion, refused creation, a second listing and the
    // restoring creation. The second listing finds out whether the page was made despite the
    // error. The size must be asserted before the indexes below are used.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[3].method + " " + requests[3].path, "POST /lol-perks/v1/pages");
    EXPECT_EQ(requests[4].method + " " + requests[4].path, "GET /lol-perks/v1/pages");
    auto restored = json::parse(requests[5].body);
    auto expected = mine;
    // The restored page is sent with all its listed members except the id, which belonged to the
    // deleted page.
    expected.erase("id");
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(page_names(), std::vector<std::string>{"Mes runes"});
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"[INFO] runes : page active remplacée, faute de place libre",
                                                     "[WARN] runes : statut 500",
                                                     "[INFO] runes : page non créée",
                                                     "[INFO] runes : page supprimée restaurée"}));

    // The program's own page is put back too.
    client.set_owned_page_count(5);
    // With a page of its own in the listing, the import replaces that one and leaves the inventory
    // alone; the way back after a failure is the same.
    client.set_rune_pages(json::array({client_page(8, "HALVO Zed Mid", true, true)}));
    client.fail_create(500);
    EXPECT_EQ(import().payload, "statut 500 ; page « HALVO Zed Mid » remise en place");
    EXPECT_EQ(page_names(), std::vector<std::string>{"HALVO Zed Mid"});
    client.set_owned_page_count(1);
    client.set_rune_pages(json::array({mine}));

    // The restore itself refused: the answer says the page is gone.
    client.fail_create(500, 2);
    // Two refusals in a row hit the import and then the restore. The status in the answer is that
    // of the import; the restore's failure is told by the ending and by the last log line.
    EXPECT_EQ(import().payload, "statut 500 ; page « Mes runes » non remise");
    EXPECT_TRUE(page_names().empty());
    EXPECT_EQ(log_lines().back(), "[WARN] runes : page supprimée non restaurée : statut 500");
}

// The program's timings halved, so that a slow client costs the tests little time: the local
// client's limit (4 s), and the looks at the listing that follow an unanswered write.
constexpr auto kLimit = std::chrono::milliseconds(2000);
// The pause follows kLimit, 2000 ms / 2 = 1000 ms, so that changing the limit keeps both in
// proportion.
const league::ImportPatience kPatience{5, kLimit / 2, std::chrono::minutes(10)};

// The same page that page_arg() gives by default, as a struct, because these tests skip the
// command and its JSON to pass a patience of their own.
league::RunePage ahri() {
    return league::RunePage{"HALVO Ahri Mid", 8100, 8200, {8112, 8139, 8138, 8135, 8226, 8210, 5008, 5008, 5002}};
}

// Swaps the HTTP client for one that gives up after kLimit, so that a slow creation counts as
// unanswered.
class SlowClient : public RuneImport {
protected:
    SlowClient() {
        auto config = app::local_client_config();
        config.ca_file = testkit::test_certs().ca;
        config.total_timeout = kLimit;
        // No error text is asked for; a failed creation shows as a null client in the check below.
        shared().local_client = common::HttpClient::create(config, nullptr);
        EXPECT_TRUE(shared().local_client);
    }
    // A client of its own, so that the slow requests of one case never reach the next.
    std::unique_ptr<testkit::FakeLeagueClient> own_client() {
        // Shares the fixture's prefix, but the credentials now point to this new client, so the
        // imports that follow no longer reach the member `client`. The caller owns it and must
        // keep it alive for as long as it imports.
        auto c = std::make_unique<testkit::FakeLeagueClient>(prefix);
        shared().set_credentials(core::LcuCredentials{c->password(), static_cast<std::uint16_t>(c->port())});
        return c;
    }
    // Takes the client as an argument because page_names() reads the fixture's own one, which
    // these tests leave aside.
    static std::vector<std::string> names(const testkit::FakeLeagueClient& c) {
        std::vector<std::string> out;
        for (const auto& p : c.rune_pages()) out.push_back(p["name"]);
        return out;
    }
};

using Slow = testkit::FakeLeagueClient::SlowCreation;

// Both slots used: the user's current page gives way, and every creation (the restore too) is slow.
TEST_F(SlowClient, EitherTheNewPageOrTheUsersPageIsThereAndTheAnswerSaysWhich) {
    const std::string unanswered = "[WARN] runes : client injoignable";
    const std::string made_late = "[INFO] runes : page créée malgré l’échec de la requête";
    const std::string imported = "[INFO] runes importées : HALVO Ahri Mid";
    // The answer and the remaining pages are checked together: an answer that names the wrong
    // survivor is as much a failure as a lost page.
    struct Case {
        const char* what;
        std::chrono::milliseconds delay;  // at the program's timings: twice this
        Slow how;
        bool refused;  // the client refuses the creation once its wait is over
        std::string answer;
        std::vector<std::string> pages;
        std::vector<std::string> log;  // after the replacement line
    };
    // The delays are 2000 ms times 5/4, 10/4 and 20/4, that is 2.5, 5 and 10 seconds, all beyond
    // the 2 second limit. The labels give the doubled values. In the first four cases a later look
    // finds the new page, so the import succeeds without a restore.
    const Case cases[] = {
        {"5 s, made then answered", kLimit * 5 / 4, Slow::made_then_answered, false, R"("HALVO Ahri Mid")",
         {"Autre", "HALVO Ahri Mid"}, {unanswered, made_late, imported}},
        {"5 s, made at the end", kLimit * 5 / 4, Slow::made_at_the_end, false, R"("HALVO Ahri Mid")",
         {"Autre", "HALVO Ahri Mid"}, {unanswered, made_late, imported}},
        {"10 s, made then answered", kLimit * 10 / 4, Slow::made_then_answered, false, R"("HALVO Ahri Mid")",
         {"Autre", "HALVO Ahri Mid"}, {unanswered, made_late, imported}},
        {"10 s, made at the end", kLimit * 10 / 4, Slow::made_at_the_end, false, R"("HALVO Ahri Mid")",
         {"Autre", "HALVO Ahri Mid"}, {unanswered, made_late, imported}},
        // Past every look: the restore is sent, goes unanswered too, and the late page takes the slot.
        {"20 s, made at the end", kLimit * 20 / 4, Slow::made_at_the_end, false, R"("HALVO Ahri Mid")",
         {"Autre", "HALVO Ahri Mid"},
         {unanswered, "[INFO] runes : page non créée", "[WARN] runes : page supprimée non restaurée : client injoignable",
          made_late, imported}},
        // Refused late: the slow restore brings the user's page back, seen by the looks that follow.
        {"5 s, then refused", kLimit * 5 / 4, Slow::made_at_the_end, true,
         "client injoignable ; page « Ma page perso » remise en place", {"Autre", "Ma page perso"},
         {unanswered, "[INFO] runes : page non créée", "[WARN] runes : page supprimée non restaurée : client injoignable",
          "[INFO] runes : page supprimée restaurée malgré l’échec de la requête"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto slow = own_client();
        slow->set_owned_page_count(2);
        slow->set_rune_pages(json::array({client_page(7, "Ma page perso", true, true), client_page(8, "Autre", true, false)}));
        // The count of 2 slows both the import's creation and the restore that may follow.
        slow->slow_creations(c.delay, c.how, 2);
        // Hits only the first creation, after its wait; the slow restore is then carried out.
        if (c.refused) slow->fail_create(500);
        // The log is not reset between these cases, so the number of lines so far marks where the
        // new ones begin.
        const auto lines_before = log_lines().size();
        const auto answer = league::import_runes(shared(), ahri(), kPatience);
        EXPECT_EQ(answer.payload, c.answer);
        auto pages = names(*slow);
        // Which page is made last depends on the case, so the names are compared sorted; the
        // expected lists are written in that order.
        std::sort(pages.begin(), pages.end());
        EXPECT_EQ(pages, c.pages);
        const auto lines = log_lines();
        // Without at least one new line, the index and the iterator below would run past the end.
        ASSERT_GE(lines.size(), lines_before + 1);
        EXPECT_EQ(lines[lines_before], "[INFO] runes : page active remplacée, faute de place libre");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(lines_before) + 1, lines.end()), c.log);
    }
}

// While the client has not answered a creation, the page it may still make could take the slot of
// the next import: no page of the user is given up until the listing shows how it ended.
TEST_F(SlowClient, NoPageOfTheUserIsDeletedWhileAnEarlierWriteIsUnanswered) {
    auto slow = own_client();
    slow->set_owned_page_count(2);
    slow->set_rune_pages(json::array({client_page(7, "Ma page perso", true, true), client_page(8, "Autre", true, false)}));
    // A creation that hangs, and a restore refused at once.
    slow->slow_creations(std::chrono::minutes(5), Slow::made_at_the_end, 1);
    // The hanging creation uses up the one slow turn, so this refusal meets the restore. Both
    // writes fail, but only the first is left open.
    slow->fail_create(500);
    // Fewer looks with shorter pauses, 2000 / 4 = 500 ms: the creation hangs for five minutes, so
    // longer waiting would only cost time.
    const league::ImportPatience patience{2, kLimit / 4, std::chrono::minutes(10)};
    EXPECT_EQ(league::import_runes(shared(), ahri(), patience).payload, "client injoignable ; page « Ma page perso » non remise");

    // The user makes a page again; the next import would have to give it up.
    slow->set_rune_pages(json::array({client_page(9, "Ma nouvelle page", true, true), client_page(8, "Autre", true, false)}));
    // Leaves only the second import's requests to compare.
    slow->clear_requests();
    EXPECT_EQ(league::import_runes(shared(), ahri(), patience).payload, "modification précédente sans réponse");
    // The import learns that both slots are used and stops there: neither a deletion nor a
    // creation follows.
    EXPECT_EQ(slow->request_lines(), (std::vector<std::string>{"GET /lol-perks/v1/pages", "GET /lol-perks/v1/inventory"}));
    EXPECT_EQ(log_lines().back(), "[WARN] runes : une écriture précédente reste sans réponse, aucune page supprimée");

    // Once the listing shows the late page, imports go on as usual: it is the program's own page.
    auto late = client_page(10, "HALVO Ahri Mid", true, false);
    // The late page is placed by hand instead of waiting for the hanging creation. Both slots are
    // used, yet page 9 is not at risk, since a page with the program's prefix is replaced first.
    slow->set_rune_pages(json::array({client_page(9, "Ma nouvelle page", true, true), late}));
    EXPECT_EQ(league::import_runes(shared(), ahri(), patience).payload, R"("HALVO Ahri Mid")");
    EXPECT_EQ(names(*slow), (std::vector<std::string>{"Ma nouvelle page", "HALVO Ahri Mid"}));
}

TEST_F(RuneImport, ConcurrentImportsRunOneAfterTheOther) {
    client.set_owned_page_count(2);
    client.set_rune_pages(json::array({client_page(1, "A", true, false), client_page(2, "B", true, true)}));
    // Each answer takes a while, so the two imports overlap in time; with instant answers one
    // might be over before the other began.
    client.set_answer_delay(std::chrono::milliseconds(100));
    // The async policy gives each import a thread of its own; a deferred call would only run at
    // get(), one after the other whatever the program did.
    auto first = std::async(std::launch::async, [&] { return import(page_arg("HALVO un")); });
    auto second = std::async(std::launch::async, [&] { return import(page_arg("HALVO deux")); });
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_TRUE(b.ok) << b.payload;
    // One user page gave way, and the second import replaced the first one's page.
    const auto names = page_names();
    ASSERT_EQ(names.size(), 2u);
    // Say "HALVO un" comes first: it takes the slot of B, the current page, and "HALVO deux" then
    // replaces it. If both had read the listing before either wrote, A could have been lost or a
    // deletion tried twice. Which import wins is left open, so either name may remain.
    EXPECT_EQ(names[0], "A");
    EXPECT_TRUE(names[1] == "HALVO un" || names[1] == "HALVO deux") << names[1];
}

}  // namespace

// Writes the fuzz targets' seeds: the tests' own inputs (the kit's sample documents and media
// fixtures, the shapes the tests send), one folder per target under the given folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "record/library/description_files.hpp"
#include "record/library/pending_cuts.hpp"
#include "tests/kit/fake_live_game.hpp"
#include "tests/kit/media_fixtures.hpp"
#include "tests/kit/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace halvo;

namespace {

// Builds every seed in memory and writes it through the put lambda in main, which gives each
// target a subfolder of the folder named on the command line. The constants are shared documents:
// some are seeds by themselves, others are wrapped in a larger message or joined with further
// lines. Record and video seeds come from the library's own writers and the media fixtures.
const char* kStartLine =
    R"({"cmd":"start","mode":"both","path":"/v/a.mp4","replayDir":"/replays","source":{"kind":"monitor","monitor":"screen"},)"
    R"("baseWidth":1921,"baseHeight":1080,"width":1281,"height":720,"fps":500,"bitrate":6000,"audio":{"kind":"desktop"}})";

// The cell numbers have to agree: localPlayerCellId 2 is the cell of the only myTeam entry and of
// the pick action, both with champion 103, so a reader that matches them finds the player.
const char* kSession =
    R"({"actions":[[{"actorCellId":0,"championId":55,"completed":true,"id":1,"isAllyAction":true,"type":"ban"}],)"
    R"([{"actorCellId":2,"championId":103,"completed":true,"id":7,"isAllyAction":true,"type":"pick"}]],)"
    R"("bans":{"myTeamBans":[],"numBans":6,"theirTeamBans":[]},"localPlayerCellId":2,)"
    R"("myTeam":[{"assignedPosition":"middle","cellId":2,"championId":103,"championPickIntent":0,"spell1Id":4,"spell2Id":14,"team":1}],)"
    R"("theirTeam":[{"assignedPosition":"","cellId":5,"championId":0,"championPickIntent":0,"team":2}],)"
    R"("gameData":{"queue":{"id":420},"teamOne":[{"championId":103,"summonerName":"A"}],"teamTwo":[]}})";

// Used bare for fuzz_league_json and wrapped in a command for fuzz_page_arguments, so it must stay
// a complete object.
const char* kRunePage =
    R"({"name":"HALVO x","primaryStyleId":8100,"subStyleId":8200,"selectedPerkIds":[1,2,3,4,5,6,7,8,9]})";

const char* kSettings = R"({"capture":"highlights","engine":"obs","folder":"/tmp/v","fps":60,"limitGb":0.5,)"
                        R"("before":10,"after":5,"modes":{"ranked":true,"other":false},"events":{"deaths":false}})";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    // Seeds are numbered from 0 by their place in the list. Nothing is deleted first, so after a
    // list gets shorter, the higher numbers of an earlier run stay in the folder.
    const auto put = [&](const std::string& target, const std::vector<std::string>& seeds) {
        fs::create_directories(out / target);
        for (std::size_t i = 0; i < seeds.size(); ++i)
            testkit::write_file(out / target / ("seed-" + std::to_string(i)), seeds[i]);
    };
    // The first seed mixes LF and CRLF and ends without a newline; the second has an array in
    // place of an object, a capitalised command and a line of blanks.
    put("fuzz_sidecar_commands",
        {std::string(kStartLine) + "\n" + R"({"cmd":"mask","hidden":true})" + "\r\n" + R"({"cmd":"save"})" + "\n" +
             R"({"cmd":"stats"})" + "\n" + R"({"cmd":"stop"})" + "\n" + R"({"cmd":"quit"})",
         R"(["stop"])" "\n" R"({"cmd":"Stop"})" "\n \t \n",
         R"(["start","replay","/r",null,{"kind":"window","window":"League of Legends (TM) Client:League of Legends.exe:League of Legends.exe"},1920,1080,1280,720,30,6000,{"kind":"none"}])"});
    // The target stores one input as both the lockfile and the settings file, so seeds of both
    // shapes belong here. They vary in the final newline, a plus sign before the port, the quote
    // style, indentation and trailing blanks.
    put("fuzz_league_files",
        {"LeagueClient:12345:4433:secret:https\n", "LeagueClient:1:+5000:premier:https",
         "product_install_full_path: \"C:\\Jeux\\League of Legends\"  \r\nproduct_install_root: \"C:/Jeux\"\r\n",
         "  product_install_full_path: 'D:\\LoL'\n"});
    put("fuzz_league_json", {testkit::sample_all_game_data(), testkit::sample_active_player(), kSession, kRunePage,
                             record::library::meta_text(record::library::Meta{}),
                             record::library::game_summary_text(record::library::GameSummary{}),
                             R"({"description":"","files":[{"name":"Game.cfg","sections":[{"name":"HUD","settings":[{"name":"GlobalScale","value":"0.5"}]}]}]})"});
    // The closing "}]" ends the arguments object and the outer array opened before the constant.
    // The last seed has no command array, so the target keeps its text whole, and its fps key
    // appears twice for repeated_keys.
    put("fuzz_page_arguments",
        {std::string(R"(["record_settings",{"settings":)") + kSettings + "}]",
         std::string(R"(["import_runes",{"page":)") + kRunePage + "}]",
         R"(["import_runes",{"page":["HALVO x",8100,8200,[1,2,3,4,5,6,7,8,9],1]}])",
         R"(["set_spells",{"spell1":4,"spell2":14}])",
         R"(["halvo_get",{"path":"/api/app/joueur","query":[["nom","Éa"],["tag","EUW"]],"lang":"fr"}])",
         R"(["set_overlay_hot_rects",{"rects":[[0,0,10,10]],"watch":[],"drawn":[]}])",
         R"(["record_reveal",{"id":null}])", R"({"settings":{"fps":1,"fps":2}})"});
    {
        // The session and replay names match those that fuzz_pending_cuts lays out in its folder;
        // change them on one side only and these seeds no longer point at files that exist there.
        record::library::PendingCuts cuts;
        cuts.session = "HALVO_2026-03-01_21-05-09";
        cuts.whole_file = cuts.session + ".mp4";
        cuts.whole.kind = "full";
        cuts.whole.session = cuts.session;
        record::library::PendingCut from_replay;
        from_replay.clip = cuts.session + "_clip01";
        // The cut runs from 50 to 58 and file_end is 60, so it lies inside the replay with 2 to
        // spare.
        from_replay.start = 50;
        from_replay.end = 58;
        from_replay.meta.kind = "clip";
        from_replay.meta.session = cuts.session;
        from_replay.replay = "HALVO_replay_2026-03-01_21-05-11.mp4";
        from_replay.file_end = 60;
        // The copy keeps the 50 to 58 range, but without a clip or replay name it takes the path
        // of a cut still waiting for its file.
        auto never_answered = from_replay;
        never_answered.clip.reset();
        never_answered.replay.reset();
        never_answered.save = 2;
        never_answered.asked = 1'772'395'570'000;
        cuts.cuts = {from_replay, never_answered};
        // The text is taken before finishing is set, so the two seeds differ only in that part.
        const auto unfinished = record::library::pending_cuts_text(cuts);
        // The ull suffix matters: 5 << 30 is 5,368,709,120, too large for a 32-bit int.
        cuts.finishing = record::library::PendingFinish{false, 55.0, 5ull << 30};
        put("fuzz_pending_cuts", {unfinished, record::library::pending_cuts_text(cuts)});
    }
    testkit::TempDir media;
    std::vector<std::string> videos;
    // The files are read into strings so that put can write them like the text seeds.
    for (const auto kind : {testkit::Fixture::video_aac, testkit::Fixture::video_bframes, testkit::Fixture::aac_only})
        videos.push_back(testkit::read_file(testkit::make_fixture(media.path(), kind)));
    put("fuzz_mp4", videos);
    return 0;
}

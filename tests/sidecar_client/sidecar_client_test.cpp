#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/sidecar_protocol.hpp"
#include "record/sidecar/sidecar_client.hpp"
#include "tests/sidecar_client/client_fixture.hpp"

namespace halvo::record {

using namespace sidecar;

namespace {

using common::json;
using testkit::FakeSidecarTest;
using namespace std::chrono_literals;

// Three parts joined by colons. None holds a colon itself, so escaping the title leaves it as it
// is and the same text can be expected in the command line.
const std::string kWindow = "League of Legends (TM) Client:League of Legends.exe:League of Legends.exe";

TEST(EscapeWindowPart, OnlyColonsChange) {
    // Colons separate the parts of a window spec, so one inside a part is written as `#3A`, 3A
    // being its hexadecimal code. A `#` already in the text stays, and so do bytes outside ASCII.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"League of Legends (TM) Client", "League of Legends (TM) Client"},
        {"a:b", "a#3Ab"},
        {"::", "#3A#3A"},
        {"#3A # déjà", "#3A # déjà"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escape_window_part(in), out) << in;
}

TEST(StartCommand, ModeAndPathsFollowThePlan) {
    struct Case {
        bool replay, keep_full;
        std::string mode, path;
        json replay_dir;
    };
    // `path` names the video file unless only the replay is wanted; then it is the folder. Without
    // a replay folder the mode is `file` even when `keep_full` is false, and `replayDir` is null.
    const Case cases[] = {
        {true, true, "both", "/v/HALVO_x.mp4", "/v"},
        {true, false, "replay", "/v", "/v"},
        {false, true, "file", "/v/HALVO_x.mp4", nullptr},
        {false, false, "file", "/v/HALVO_x.mp4", nullptr},
    };
    for (const auto& c : cases) {
        SidecarStartPlan plan;
        plan.output_path = "/v/HALVO_x.mp4";
        // A set `replay_dir` is what asks for the replay buffer; the plan has no separate switch
        // for it here.
        if (c.replay) plan.replay_dir = "/v";
        plan.keep_full = c.keep_full;
        const auto line = json::parse(common::write_command(start_command(plan)));
        EXPECT_EQ(line["mode"], c.mode);
        EXPECT_EQ(line["path"], c.path);
        EXPECT_EQ(line["replayDir"], c.replay_dir);
    }
}

TEST(StartCommand, SourceAndSoundChoices) {
    SidecarStartPlan plan;
    plan.output_path = "/v/x.mp4";
    plan.window_spec = "a#3Ab:c:d";
    // 2'999'999 / 1000 leaves 2999 and not 3000.
    plan.bitrate = 2'999'999;  // kilobits, rounded down
    plan.audio = SidecarAudio::game_process;
    auto line = json::parse(common::write_command(start_command(plan)));
    EXPECT_EQ(line["source"], (json{{"kind", "window"}, {"window", "a#3Ab:c:d"}}));
    // Sound of the game alone is found through the same window spec as the picture, so the escaped
    // text must arrive unchanged in both places.
    EXPECT_EQ(line["audio"], (json{{"kind", "process"}, {"window", "a#3Ab:c:d"}}));
    EXPECT_EQ(line["bitrate"], 2999);
    // The plan names no encoder, and the key is then left out altogether.
    EXPECT_FALSE(line.contains("encoder"));

    // A monitor takes over the source kind, but the window spec still goes along with it. The same
    // plan is changed step by step, so each check also depends on the fields set above.
    plan.monitor = "HDMI-1";
    plan.audio = SidecarAudio::whole_system;
    line = json::parse(common::write_command(start_command(plan)));
    EXPECT_EQ(line["source"], (json{{"kind", "monitor"}, {"monitor", "HDMI-1"}, {"window", "a#3Ab:c:d"}}));
    EXPECT_EQ(line["audio"], (json{{"kind", "desktop"}}));
    plan.audio = SidecarAudio::none;
    EXPECT_EQ(json::parse(common::write_command(start_command(plan)))["audio"], (json{{"kind", "none"}}));
}

using SidecarClient = FakeSidecarTest;

TEST_F(SidecarClient, StartsRecordsAndStopsInOrder) {
    use("");
    auto p = plan(true, true, true);
    p.audio = SidecarAudio::game_process;
    p.window_spec = escape_window_part("League of Legends (TM) Client") + ":League of Legends.exe:League of Legends.exe";
    auto before = std::chrono::steady_clock::now();
    auto session = start_ok(p);
    EXPECT_EQ(session.label, "OBS 29.0.2 · écran DXGI · obs_x264");
    EXPECT_TRUE(session.has_file);
    EXPECT_TRUE(session.has_replay);
    // `started_at` holds an optional time on the steady clock; being no earlier than `before`, it
    // belongs to this start.
    const auto started = session.status->started_at->get();
    ASSERT_TRUE(started);
    EXPECT_GE(*started, before);
    EXPECT_FALSE(sidecar_ended(session));

    EXPECT_EQ(stop_sidecar(session), std::nullopt);
    EXPECT_EQ(session.child.exit_code(), 0);
    // The stop also gives up the input pipe, so nothing more can be written to the child through
    // this session.
    EXPECT_FALSE(session.stdin_pipe);
    const auto folder = videos().string();
    // Compared as whole lines: the keys stand in alphabetical order, as the JSON object sorts
    // them, and exactly two commands may arrive, the start and then the stop.
    const std::vector<std::string> expected = {
        R"({"audio":{"kind":"process","window":")" + kWindow + R"("},"baseHeight":1080,"baseWidth":1920,)"
        R"("bitrate":6000,"cmd":"start","fps":30,"height":720,"mode":"both","path":")" + folder +
            R"(/HALVO_2026-03-01_21-05-09.mp4","replayDir":")" + folder +
            R"(","replayMaxMb":1024,"replaySeconds":120,"source":{"kind":"monitor","monitor":"DP-1","window":")" +
            kWindow + R"("},"width":1280})",
        R"({"cmd":"stop"})",
    };
    EXPECT_EQ(received(), expected);
    EXPECT_TRUE(wait_log("INFO",
                         "moteur OBS : source écran DXGI, 375 images encodées, 2 perdues, luminosité moyenne 96.25 "
                         "(noir : 16), 0 s d'image noire"));
}

TEST_F(SidecarClient, ModesAndLabels) {
    struct Case {
        bool keep_full, replay, monitor;
        std::string scenario, label;
        bool has_file, has_replay;
    };
    // The label is built from what the sidecar reports. With `started-bare` it falls back on the
    // plan: `écran du jeu` when a monitor was asked for, `fenêtre du jeu` otherwise, and `?` for
    // the encoder.
    const Case cases[] = {
        {false, true, false, "", "OBS 29.0.2 · fenêtre WGC · obs_x264", false, true},
        {true, false, true, "", "OBS 29.0.2 · écran DXGI · obs_x264", true, false},
        {true, true, true, "started-bare", "OBS 29.0.2 · écran du jeu · ?", true, true},
        {true, true, false, "started-bare", "OBS 29.0.2 · fenêtre du jeu · ?", true, true},
    };
    for (const auto& c : cases) {
        use(c.scenario);
        auto session = start_ok(plan(c.keep_full, c.replay, c.monitor));
        EXPECT_EQ(session.label, c.label);
        EXPECT_EQ(session.has_file, c.has_file);
        EXPECT_EQ(session.has_replay, c.has_replay);
        EXPECT_EQ(stop_sidecar(session), std::nullopt);
    }
}

TEST_F(SidecarClient, FailedStartsSayWhyAndLeaveNoProcess) {
    struct Case {
        std::string scenario;
        std::string expected;
    };
    // The last case joins two scenarios: warnings must not be taken for the answer to the start,
    // and the error after them must still end it.
    const Case cases[] = {
        {"no-library", "obs.dll introuvable ou incomplète : LoadLibraryExW failed"},
        {"silent", "moteur libobs muet (attendu : ready)"},
        {"start-error", "moteur libobs : aucun encodeur H.264 disponible"},
        {"start-warnings,start-error", "moteur libobs : aucun encodeur H.264 disponible"},
    };
    auto deadlines = quick();
    // The `silent` case waits this whole time out, so it is kept short.
    deadlines.ready = 1500ms;
    for (const auto& c : cases) {
        use(c.scenario);
        auto result = start_sidecar(program(), plan(), deadlines);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.scenario;
        EXPECT_EQ(std::get<std::string>(result), c.expected);
        // A failed start returns only a text, with no session to stop, so the child has to be
        // ended and collected before the call returns.
        EXPECT_TRUE(testkit::no_child_left()) << c.scenario;
    }
    // A program that ends without a word.
    auto ended = start_sidecar("/bin/true", plan(), deadlines);
    // A closed output ends the wait at once and reads as `arrêté`; `muet` is for a child that is
    // there but says nothing until the deadline.
    EXPECT_EQ(std::get<std::string>(ended), "moteur libobs arrêté");
    EXPECT_TRUE(testkit::no_child_left());
}

TEST_F(SidecarClient, FailuresBeforeTheChildRuns) {
    auto missing = start_sidecar(dir.path() / "nulle-part/halvo-obs", plan(), quick());
    EXPECT_EQ(std::get<std::string>(missing),
              "moteur libobs : lancement impossible (No such file or directory (os error 2))");
    // A plain file where a parent folder is needed: creating the folder below it fails with
    // ENOTDIR, error 20.
    testkit::write_file(dir.path() / "fichier", "x");
    auto p = plan();
    p.output_path = dir.path() / "fichier/sous-dossier/HALVO_x.mp4";
    auto no_folder = start_sidecar(program(), p, quick());
    EXPECT_EQ(std::get<std::string>(no_folder), "dossier : Not a directory (os error 20)");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "received.txt"));
}

TEST_F(SidecarClient, NoiseBeforeReadyIsSkipped) {
    use("noise-before-ready");
    auto session = start_ok(plan());
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
}

TEST_F(SidecarClient, RunawayLineAndBadBytesOnStandardOutput) {
    use("bad-bytes");
    auto session = start_ok(plan());
    // The byte that is not valid UTF-8 becomes U+FFFD in the label, and the rest of the line is
    // still used.
    EXPECT_EQ(session.label, "OBS 29.0.2\uFFFD · fenêtre WGC · obs_x264");
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
}

TEST_F(SidecarClient, MutedStartWarningsAreLoggedAndTheStartGoesOn) {
    use("start-warnings");
    auto session = start_ok(plan());
    // Looked up without waiting: both warnings must be in the log by the time the start returns.
    EXPECT_TRUE(has_log("WARN", "moteur libobs : son du jeu seul indisponible : la vidéo sera muette"));
    EXPECT_TRUE(has_log("WARN", "moteur libobs : encodeur AAC indisponible : la vidéo sera muette"));
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
}

TEST_F(SidecarClient, FinishedCodeDecidesTheOutcome) {
    struct Case {
        std::string code;
        bool keep_full, replay;
        bool failed;
        std::optional<std::string> outcome;
    };
    const std::string incomplete = "le moteur libobs signale un fichier incomplet";
    // The stand-in tells a failed stop as the sidecar does: an `error` in the same words first.
    const std::string forced = "arrêt forcé après 20 s";
    // Only code 0 counts as a whole file; null or no code at all fails like -1. The outcome takes
    // the words of the `error` sent before, or the general text when there was none. Without a
    // file the outcome stays empty, though `failed` is still set.
    const Case cases[] = {
        {"0", true, true, false, std::nullopt},
        {"-1", true, true, true, forced},
        {"-1", true, false, true, forced},
        {"null", true, false, true, incomplete},
        {"missing", true, true, true, incomplete},
        {"-1", false, true, true, std::nullopt},  // no file was asked for: the saves are all it gives
    };
    for (const auto& c : cases) {
        use("", {{"FINISHED_CODE", c.code}});
        // Cleared for each case, so that the count below sees the lines of this session alone.
        std::filesystem::remove(logs.path() / "halvo.log");
        auto session = start_ok(plan(c.keep_full, c.replay));
        EXPECT_EQ(stop_sidecar(session), c.outcome) << c.code;
        EXPECT_EQ(session.status->failed.load(), c.failed) << c.code;
        // Told once: as the outcome, or else in the log.
        const auto lines = log_lines();
        const auto told = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(forced); });
        // One line is expected only for -1 without a file, where the caller gets no outcome. In
        // the other -1 cases the text is handed back, and logging it as well would tell it twice.
        EXPECT_EQ(told, c.code == "-1" && !c.outcome ? 1 : 0) << c.code;
    }
}

TEST_F(SidecarClient, FinishedMayTakeMoreThanFortySeconds) {
    // On the real clock: the stand-in answers `stop` after 41 s, the client waits 45 s. A scaled
    // clock left less than a second between the two, which a loaded machine's scheduling can eat.
    use("slow-finish");
    auto deadlines = quick();
    // Only this wait gets its normal length back; the others stay quick.
    deadlines.finished = SidecarDeadlines{}.finished;
    auto started = start_sidecar(program(), plan(), deadlines);
    auto& session = std::get<SidecarSession>(started);
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
    EXPECT_EQ(SidecarDeadlines{}.finished, 45s);
}

// libobs's lines while the sidecar stops count as life only within the sidecar's own bound on a
// stop: a libobs held for good by a hung muxer still draws and logs, and the wait must end all the
// same. Before the bound, lines keep a stop that outlasts the silence allowed.
TEST_F(SidecarClient, StopLinesCountAsLifeOnlyWithinTheStopsBound) {
    struct Case {
        const char* scenario;
        std::optional<std::string> outcome;
    };
    const Case cases[] = {
        {"lively-stop", std::nullopt},  // 2 s of lines, then `finished`
        {"hung-stop", "moteur libobs muet (attendu : finished)"},  // lines for ever, no `finished`
    };
    for (const auto& c : cases) {
        use(c.scenario, {{"SCALE", "0.2"}});
        auto deadlines = quick();
        // With 1 s of silence allowed, `lively-stop` passes only if its 2 s of lines renew the
        // wait. `hung-stop` would renew it for ever, so the 8 s of `stop_heard` must end it.
        deadlines.finished = 1s;
        deadlines.stop_heard = 8s;
        deadlines.exit = 1s;
        auto started = start_sidecar(program(), plan(), deadlines);
        auto& session = std::get<SidecarSession>(started);
        EXPECT_EQ(stop_sidecar(session), c.outcome) << c.scenario;
    }
}

TEST_F(SidecarClient, StaleErrorBeforeStopIsLoggedNotFatal) {
    use("mask-error");
    auto session = start_ok(plan());
    // Provokes an error that no wait is there to take, so it stays in the queue.
    EXPECT_EQ(send_sidecar_line(session.stdin_pipe, common::MaskCommand{true}), std::nullopt);
    // The stand-in follows its error with a `black` event, logged when read: the error is queued.
    ASSERT_TRUE(wait_log("WARN", "moteur OBS : image noire avec toutes les sources (dernière : écran DXGI)"));
    // An old error must be cleared out before the stop waits for `finished`, or it would be taken
    // for the answer to `stop` and fail a good file.
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
    EXPECT_TRUE(has_log("WARN", "moteur libobs : aucun enregistrement en cours"));
}

TEST_F(SidecarClient, ChattySidecarQueuesOnlyWhatAWaitMayTake) {
    const std::string dropped = "moteur libobs : plus de 1000 évènements en attente, les suivants sont ignorés";
    struct Case {
        std::string chatty;
        std::size_t queued;
    };
    const Case cases[] = {
        {"60000 stats", 0},    // nobody waits for statistics
        {"3000 error", 1000},  // an error may answer a command: kept, up to the bound
    };
    for (const auto& c : cases) {
        use("", {{"CHATTY", c.chatty}});
        auto session = start_ok(plan());
        // The stand-in ends its flood with a `source` event, logged when read.
        const auto end = "moteur OBS : fin du bavardage : " + c.chatty + ", passage à la source écran DXGI";
        ASSERT_TRUE(wait_log("WARN", end, 60s)) << c.chatty;
        // Empties the channel without blocking; the count is what the reader let through.
        std::size_t queued = 0;
        while (session.event_receiver.try_receive()) ++queued;
        // The bound counts every waiting event: on a busy machine `started` may still have been
        // waiting for the start when the flood came, taking one of the places.
        EXPECT_LE(queued, c.queued) << c.chatty;
        // For the errors this admits 999 or 1000. For the statistics the upper bound alone
        // decides, and only 0 passes.
        EXPECT_GE(queued + 1, c.queued) << c.chatty;
        const auto lines = log_lines();
        // One notice for the whole flood: about 2000 of the 3000 errors are dropped, yet the line
        // appears once.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(dropped); }),
                  c.queued ? 1 : 0)
            << c.chatty;
        // Commands are still answered.
        EXPECT_EQ(stop_sidecar(session), std::nullopt) << c.chatty;
    }
}

TEST_F(SidecarClient, StandardErrorIsFilteredAndReadPastBadBytes) {
    use("stderr");
    auto session = start_ok(plan());
    // The last message of the scenario: once it is logged, the lines before it have been read, and
    // the absence checks below mean something.
    ASSERT_TRUE(wait_log("WARN", "libobs : [obs ERREUR] fin des messages"));
    EXPECT_TRUE(has_log("WARN", "libobs : [obs ERREUR] capture : fenêtre introuvable"));
    EXPECT_TRUE(has_log("WARN", "libobs : [obs ATTENTION] cod\uFFFD \uFFFD mal form\uFFFD"));
    for (const auto& line : log_lines()) {
        EXPECT_EQ(line.find("graphics-hook"), std::string::npos);
        EXPECT_EQ(line.find("[obs info]"), std::string::npos);
        EXPECT_EQ(line.find("non chargé"), std::string::npos);
    }
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
}

TEST_F(SidecarClient, ChildThatStaysAfterItsInputClosesIsKilled) {
    use("stays");
    auto deadlines = quick();
    deadlines.exit = 1s;
    auto started = start_sidecar(program(), plan(), deadlines);
    auto& session = std::get<SidecarSession>(started);
    // The file was already reported finished, so having to kill the child afterwards does not make
    // the recording a failure.
    EXPECT_EQ(stop_sidecar(session), std::nullopt);
    // An end by signal is given as 128 plus its number: 128 + 9 = 137 for SIGKILL.
    EXPECT_EQ(session.child.exit_code(), 128 + SIGKILL);
}

TEST_F(SidecarClient, SidecarEndingMidRecording) {
    struct Case {
        std::string scenario;
        std::optional<std::string> outcome;
    };
    // Both children exit with code 1, so it is the `finished` event and not the exit code that
    // decides the outcome.
    const Case cases[] = {
        {"dies", "moteur libobs arrêté"},
        {"dies-after-finished", std::nullopt},  // its `finished` is still in the channel
    };
    for (const auto& c : cases) {
        use(c.scenario);
        auto session = start_ok(plan());
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!sidecar_ended(session) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(sidecar_ended(session)) << c.scenario;
        // The end of the process can be seen before its last output is read. Stopping only once
        // the reader has met the end of the pipe makes sure that a `finished` is already queued.
        const auto closed_by = std::chrono::steady_clock::now() + 20s;
        while (!session.stdout_closed->load() && std::chrono::steady_clock::now() < closed_by)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(session.stdout_closed->load());
        EXPECT_EQ(stop_sidecar(session), c.outcome) << c.scenario;
        EXPECT_EQ(session.child.exit_code(), 1);
    }
}

TEST_F(SidecarClient, StopAfterInputAlreadyClosed) {
    use("");
    auto session = start_ok(plan());
    session.stdin_pipe.reset();
    // The stop command can no longer be sent, and this is reported as a failure even though the
    // child exits with 0.
    EXPECT_EQ(stop_sidecar(session), "moteur libobs arrêté avant la fin du fichier");
    EXPECT_EQ(session.child.exit_code(), 0);  // it saw its input close and ended in order
}

TEST(FinishedLogLine, StatisticsAsTheSidecarSendsThemOrNot) {
    const auto line = [](json stats) {
        json event{{"event", "finished"}, {"code", 0}};
        // A null here stands for an event with no `stats` key, while the empty array puts a value
        // of the wrong type under it.
        if (!stats.is_null()) event["stats"] = std::move(stats);
        return finished_log_line(event);
    };
    // Counts must be non-negative integers, up to 18446744073709551615; -4, 2.5, "12" and even 7.0
    // read as 0. Brightness and seconds take any number and are written without an exponent: 1e-7
    // gives 0.0000001 and 12.0 gives 12.
    const std::pair<json, std::string> cases[] = {
        {json{{"source", "fenêtre WGC"}, {"encoded", 1800}, {"dropped", 3}, {"brightness", 80.5}, {"darkSeconds", 12.0}},
         "source fenêtre WGC, 1800 images encodées, 3 perdues, luminosité moyenne 80.5 (noir : 16), 12 s"},
        {json{{"encoded", -4}, {"dropped", 2.5}, {"brightness", nullptr}, {"darkSeconds", "3"}},
         "source ?, 0 images encodées, 0 perdues, luminosité moyenne 0 (noir : 16), 0 s"},
        {json{{"encoded", "12"}, {"dropped", 7.0}, {"brightness", 0.1}, {"darkSeconds", 1e-7}, {"source", 5}},
         "source ?, 0 images encodées, 0 perdues, luminosité moyenne 0.1 (noir : 16), 0.0000001 s"},
        {json{{"encoded", 18446744073709551615ull}, {"brightness", 255}, {"darkSeconds", 1e21}},
         "source ?, 18446744073709551615 images encodées, 0 perdues, luminosité moyenne 255 (noir : 16), "
         "1000000000000000000000 s"},
        {json(), "source ?, 0 images encodées, 0 perdues, luminosité moyenne 0 (noir : 16), 0 s"},
        {json::array(), "source ?, 0 images encodées, 0 perdues, luminosité moyenne 0 (noir : 16), 0 s"},
    };
    for (const auto& [stats, expected] : cases)
        EXPECT_EQ(line(stats), "moteur OBS : " + expected + " d'image noire") << stats.dump();
}

TEST(StderrLogMessage, OnlyErrorsAndWarningsThatAreNotNoise) {
    // A line needs the error or warning tag to pass, and is then still dropped if it holds a known
    // noise text. Surrounding blanks are trimmed, as the first case shows.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"  [obs ERREUR] encodeur refusé \t", "libobs : [obs ERREUR] encodeur refusé"},
        {"[obs ATTENTION] son coupé", "libobs : [obs ATTENTION] son coupé"},
        {"[obs info] démarrage", std::nullopt},
        {"module obs-nvenc non chargé (code 2)", std::nullopt},
        {"[obs ERREUR] graphics-hook: échec", std::nullopt},
        {"[obs ATTENTION] get-graphics-offsets manquant", std::nullopt},
        {"[obs ERREUR] CreateProcessW failed: 87", std::nullopt},
        {"[obs ERREUR] Could not create cache directory x", std::nullopt},
        {"[obs ATTENTION] Hardware-Accelerated GPU Scheduling actif", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(stderr_log_message(line), expected) << line;
}

TEST(WaitSidecarEvent, WaitsDropsAndKeeps) {
    auto [sender, receiver] = common::make_channel<json>();
    // Four entries wait in this order. The wait for `saved` passes over the first two for good,
    // the string being no object, and must set `finished` aside.
    sender.send(json{{"event", "source"}, {"source", "x"}});
    sender.send(json("pas un objet"));
    sender.send(json{{"event", "finished"}, {"code", 0}});
    sender.send(json{{"event", "saved"}, {"path", "/v/a.mp4"}});
    auto saved = wait_sidecar_event(receiver, "saved", 1s);
    EXPECT_EQ(std::get<json>(saved)["path"], "/v/a.mp4");
    // The `finished` met on the way is still there for the stop.
    EXPECT_EQ(std::get<json>(wait_sidecar_event(receiver, "finished", 1s))["code"], 0);

    sender.send(json{{"event", "error"}});
    // An `error` ends a wait for any other event; having no message, it gives the plain word
    // `erreur`.
    EXPECT_EQ(std::get<std::string>(wait_sidecar_event(receiver, "saved", 1s)), "erreur");
    // The error was used up by the wait before, so this one finds nothing and runs into its 50 ms.
    EXPECT_EQ(std::get<std::string>(wait_sidecar_event(receiver, "saved", 50ms)), "moteur libobs muet (attendu : saved)");
    sender.close();
    // A closed, empty channel is told apart from a silent one.
    EXPECT_EQ(std::get<std::string>(wait_sidecar_event(receiver, "saved", 1s)), "moteur libobs arrêté");
}

}  // namespace
}  // namespace halvo::record

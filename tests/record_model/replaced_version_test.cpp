// After an update the new version runs while the version it replaced still ends its recording and
// cuts its clips: the new version's recorder leaves that version's files alone, and looks for no
// game, until it has ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "core/log.hpp"
#include "record/recorder.hpp"
#include "record/replaced_version.hpp"
#include "record/state/record_control.hpp"
#include "shell/headless/headless_app.hpp"
#include "shell/single_instance.hpp"
#include "tests/kit/temp_dir.hpp"

using namespace halvo;
using namespace halvo::record;
using namespace halvo::record::state;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The version being replaced: a process that ends when told to.
class Predecessor {
public:
    Predecessor() {
        if (::pipe2(end_, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            char byte = 0;
            while (::read(end_[0], &byte, 1) < 0) {
            }
            ::_exit(0);
        }
        if (pid_ > 0) descriptor_ = int(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Predecessor() {
        end();
        for (int fd : end_)
            if (fd >= 0) ::close(fd);
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int descriptor() const { return descriptor_; }
    void end() {
        if (pid_ <= 0) return;
        const char byte = 'q';
        [[maybe_unused]] const auto written = ::write(end_[1], &byte, 1);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    int end_[2] = {-1, -1};
    pid_t pid_ = -1;
    int descriptor_ = -1;
};

// What the replaced version is still writing, or has written and not yet read, in the recordings
// folder, as its recording and clip threads name them.
const char* const kInFlight[] = {
    "HALVO_2026-03-01_21-05-09_clip02.part",
    "HALVO_2026-03-01_21-05-09.fin.mp4",
    "HALVO_replay_2026-03-01_21-05-12.mp4",
};

bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return done();
}

class ReplacedVersion : public ::testing::Test {
protected:
    ReplacedVersion() {
        core::reset_log_for_tests();
        core::init_log(logs.path());
    }
    ~ReplacedVersion() override { core::reset_log_for_tests(); }

    void lay_in_flight_files() {
        fs::create_directories(videos);
        for (const char* name : kInFlight) {
            testkit::write_file(videos / name, "écrit par la version remplacée");
            // Written before this version started: left over, were they not the other's.
            fs::last_write_time(videos / name, fs::last_write_time(videos / name) - 1min);
        }
    }

    // This program as an update starts it: the instance lock and the predecessor's descriptor
    // inherited, named by the environment (`predecessor`: what the variable says, if anything).
    std::unique_ptr<shell::HeadlessApp> start_as_successor(const std::optional<std::string>& predecessor) {
        lock = ::open((run / "app.test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::setenv(shell::kInheritedLockVariable, std::to_string(lock).c_str(), 1);
        if (predecessor) ::setenv(shell::kPredecessorVariable, predecessor->c_str(), 1);
        auto claim = shell::claim_instance(run.path(), "app.test", {{"halvo-desktop"}, "/"});
        if (!claim.guard) ADD_FAILURE() << claim.error;
        shell::HeadlessOptions options;
        options.instance = std::move(claim.guard);
        auto app = std::make_unique<shell::HeadlessApp>(options);
        control = std::make_shared<RecordControl>();
        control->default_folder = videos;
        // The pages have told the settings: what waits here is for the replaced version alone.
        control->settings_told = true;
        app->states().manage(control);
        return app;
    }
    void end_run() {
        ::close(lock);
        lock = -1;
    }

    bool logged(std::string_view line) const {
        return testkit::read_file(logs.path() / "halvo.log").find(line) != std::string::npos;
    }
    bool in_flight_kept() const {
        for (const char* name : kInFlight)
            if (!fs::exists(videos / name)) return false;
        return true;
    }
    bool in_flight_removed() const {
        for (const char* name : kInFlight)
            if (fs::exists(videos / name)) return false;
        return true;
    }

    testkit::TempDir logs, run, dir;
    fs::path videos = dir / "HALVO";
    int lock = -1;
    std::shared_ptr<RecordControl> control;
};

// The recorder thread, which ends by itself only when it does not begin.
struct RecorderThread {
    RecorderThread(shell::App& app, std::chrono::milliseconds limit) {
        thread = std::jthread([&app, limit, this](std::stop_token stop) {
            run_recorder_until(app, stop, limit);
            returned.set_value();
        });
    }
    bool returned_by_itself() { return returned.get_future().wait_for(30s) == std::future_status::ready; }
    std::promise<void> returned;
    std::jthread thread;
};

}  // namespace

// While the replaced version lives, what it writes stays, even when the pages wake the recorder
// with their settings; once it has ended (or at the limit) the left-overs of a run that ended go as
// at any start. A quit meanwhile ends the wait and leaves everything as it was.
TEST_F(ReplacedVersion, TheRecorderBeginsOnceTheReplacedVersionHasEnded) {
    enum class Then { ends, outlives_the_limit, this_version_quits };
    struct Case {
        const char* what;
        Then then;
        std::chrono::milliseconds limit;
        std::string went_on;  // the log line when the recorder begins; none when it does not
    };
    const Case cases[] = {
        {"the replaced version ends", Then::ends, kReplacedVersionWaitLimit, std::string(replaced_version_text::kEnded)},
        {"it outlives the limit", Then::outlives_the_limit, 300ms,
         fmt::format(fmt::runtime(replaced_version_text::kLimit), 1)},
        {"this version quits meanwhile", Then::this_version_quits, kReplacedVersionWaitLimit, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core::reset_log_for_tests();
        core::init_log(logs.path());
        fs::remove(logs.path() / "halvo.log");
        lay_in_flight_files();

        Predecessor predecessor;
        ASSERT_GE(predecessor.descriptor(), 0);
        auto app = start_as_successor(std::to_string(predecessor.descriptor()));
        ASSERT_NE(app->instance(), nullptr);
        RecorderThread recorder(*app, c.limit);
        EXPECT_TRUE(wait_until([&] { return logged(replaced_version_text::kWaiting); }));
        if (c.then != Then::outlives_the_limit) {
            // The pages push their settings as they load: the recorder wakes and waits again.
            store_settings(*control, settings_snapshot(*control));
            EXPECT_TRUE(in_flight_kept());
        }
        switch (c.then) {
            case Then::ends:
                predecessor.end();
                break;
            case Then::outlives_the_limit:
                break;
            case Then::this_version_quits:
                control->quitting = true;
                control->wake.notify();
                break;
        }
        if (c.went_on.empty()) {
            EXPECT_TRUE(recorder.returned_by_itself());
            EXPECT_TRUE(in_flight_kept());
        } else {
            EXPECT_TRUE(wait_until([&] { return in_flight_removed(); }));
            EXPECT_TRUE(logged(c.went_on));
        }
        recorder.thread.request_stop();
        recorder.thread.join();
        app.reset();
        end_run();
    }
}

// A first start, and a new version whose predecessor's descriptor is missing or not one: the
// recorder waits for nothing, and nothing this process starts is handed the variable.
TEST_F(ReplacedVersion, WithoutAPredecessorTheRecorderBeginsAtOnce) {
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"no predecessor named", std::nullopt},
        {"not a number", "x"},
        {"a pipe, not a process", std::to_string(pipe_ends[0])},
        {"a closed descriptor", "987"},
    };
    for (const auto& [what, variable] : cases) {
        SCOPED_TRACE(what);
        lay_in_flight_files();
        auto app = start_as_successor(variable);
        ASSERT_NE(app->instance(), nullptr);
        EXPECT_EQ(std::getenv(shell::kPredecessorVariable), nullptr);
        {
            RecorderThread recorder(*app, kReplacedVersionWaitLimit);
            EXPECT_TRUE(wait_until([&] { return in_flight_removed(); }));
        }
        EXPECT_FALSE(logged(replaced_version_text::kWaiting));
        app.reset();
        end_run();
    }
    for (int fd : pipe_ends) ::close(fd);
}

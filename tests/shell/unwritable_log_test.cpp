// A data folder where the log cannot be written (a folder that cannot be made, a full disk): the
// program goes on, and says so once on standard error with the folder, instead of running with no
// log and no word.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "core/log.hpp"
#include "tests/kit/temp_dir.hpp"

namespace halvo::core {
namespace {

namespace fs = std::filesystem;

// What is written on standard error while it runs.
std::string standard_error_of(const std::function<void()>& run, const fs::path& into) {
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 2);
    ::close(file);
    run();
    ::dup2(saved, 2);
    ::close(saved);
    return testkit::read_file(into);
}

TEST(UnwritableLog, IsSaidOnceOnStandardErrorWithItsFolder) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> make;  // the log folder
        int error;
    };
    const Case cases[] = {
        {"a folder that cannot be made",
         [](const fs::path& root) {
             testkit::write_file(root / "data", "un fichier, pas un dossier");
             return root / "data/logs";
         },
         ENOTDIR},
        {"a full disk",
         [](const fs::path& root) {
             fs::create_directories(root / "logs");
             fs::create_symlink("/dev/full", root / "logs/halvo.log");
             return root / "logs";
         },
         ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir root;
        const fs::path logs = c.make(root.path());
        reset_log_for_tests();
        const std::string said = standard_error_of(
            [&] {
                init_log(logs);
                for (int i = 0; i < 3; ++i) write_log(i ? "INFO" : "ERREUR", "une ligne");
            },
            root / "stderr");
        reset_log_for_tests();
        EXPECT_EQ(said, fmt::format("journal : impossible d'écrire dans {} ({}) : HALVO continue sans journal\n",
                                    logs.string(), std::strerror(c.error)));
    }
}

}  // namespace
}  // namespace halvo::core

#include "record/library/folder_picker.hpp"

#include <gtest/gtest.h>

#include "tests/kit/temp_dir.hpp"

namespace halvo::record {

using namespace state;
using namespace library;

namespace {

namespace fs = std::filesystem;

TEST(FolderPicker, OpensAtAnExistingRecordingsFolderOnly) {
    testkit::TempDir dir;
    const fs::path chosen = dir / "Clips";
    const fs::path fallback = dir / "Videos/HALVO";
    fs::create_directories(chosen);
    fs::create_directories(fallback);
    struct Case {
        std::string folder;  // the user's setting ("" for the default folder)
        std::optional<fs::path> default_folder;
        std::optional<fs::path> start;
    };
    const Case cases[] = {
        {chosen.string(), fallback, chosen},
        // A chosen folder removed since: the chooser's own place, not the default folder.
        {(dir / "gone").string(), fallback, std::nullopt},
        {"", fallback, fallback},
        // Neither exists: the chooser's own place.
        {(dir / "gone").string(), dir / "also-gone", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        RecordControl control;
        control.settings.folder = c.folder;
        control.default_folder = c.default_folder;
        EXPECT_EQ(picker_start_folder(control), c.start) << c.folder;
    }
}

}  // namespace
}  // namespace halvo::record

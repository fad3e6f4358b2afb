/*
 * Checks how the League folder is found inside a Wine prefix. A path read from the launcher's
 * settings file is mapped from Windows form into the prefix and put ahead of the two default
 * folders, and the first candidate that exists as a folder is the answer. The tests take these
 * steps in turn: the candidate list, the choice among existing folders, the prefix itself and the
 * path mapping. Most build a temporary prefix and write into it just the files the case needs.
 */
#include <gtest/gtest.h>

#include "league/install_folder.hpp"
#include "tests/kit/fake_league_client.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

struct LauncherCase {
    const char* name;
    std::string settings;                  // launcher file content; empty: no file
    std::optional<std::string> expected;   // launcher folder, relative to the prefix unless a drive is missing
};

TEST(InstallFolder, LauncherFolderComesFirstThenBothDefaults) {
    // In the second row the padding, the carriage return and the quotes come off, backslashes
    // become slashes and C: becomes drive_c, which gives drive_c/Jeux/League of Legends. Other
    // letters go through dosdevices in lower case, so D:\LoL becomes dosdevices/d:/LoL. A value
    // left empty once its quotes are off does not end the search: the next matching line is tried.
    // The last row starts with a good line, but the file is over the size limit and is ignored
    // whole.
    const LauncherCase cases[] = {
        {"no launcher file", "", std::nullopt},
        {"quoted and padded",
         "product_install_full_path:   \"C:\\Jeux\\League of Legends\"  \r\nproduct_install_root: \"C:/Jeux\"\r\n",
         "drive_c/Jeux/League of Legends"},
        {"apostrophes", "  product_install_full_path: 'D:\\LoL'\n", "dosdevices/d:/LoL"},
        {"empty values skipped",
         "product_install_full_path:\nproduct_install_full_path: \"\"\nproduct_install_full_path: '' \n"
         "product_install_full_path: \"E:/Riot/LoL\"\n",
         "dosdevices/e:/Riot/LoL"},
        {"only blanks and quotes", "product_install_full_path: \"''\" \n", std::nullopt},
        {"longer key does not match", "product_install_full_paths: \"C:\\Faux\"\n", std::nullopt},
        {"key not at line start", "# product_install_full_path: \"C:\\Faux\"\n", std::nullopt},
        {"key in other case", "Product_Install_Full_Path: \"C:\\Faux\"\n", std::nullopt},
        // Quotes come off before apostrophes, and white space is not trimmed between the two.
        {"apostrophes inside quotes", "product_install_full_path: \"'C:\\A'\"\n", "drive_c/A"},
        // A blank inside the quotes stays: no drive letter at the start, so the path is not mapped.
        {"blank inside quotes stays", "product_install_full_path: \" C:\\A\"\n", " C:/A"},
        {"first usable line wins", "product_install_full_path: C:\\Un\nproduct_install_full_path: C:\\Deux\n",
         "drive_c/Un"},
        {"not UTF-8", "product_install_full_path: \"C:\\Jeux\\\xff\"\n", std::nullopt},
        {"no line break at the end", "product_install_full_path: C:\\Fin", "drive_c/Fin"},
        {"larger than any settings file", "product_install_full_path: C:\\Gros\n" + std::string(1 << 20, '#'),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::WinePrefix prefix;
        // With empty settings no file is written, so that row covers a missing file and not an
        // empty one.
        if (!c.settings.empty()) prefix.write_launcher_settings(c.settings);
        std::vector<fs::path> expected;
        if (c.expected) {
            // The prefix path is known only once the prefix exists, so rows hold relative paths
            // and are completed here. " C:/A" has neither beginning and is compared as it stands.
            const bool mapped = c.expected->starts_with("drive_c") || c.expected->starts_with("dosdevices");
            expected.push_back(mapped ? prefix.path() / *c.expected : fs::path(*c.expected));
        }
        // The defaults follow in every case, C: before D:, even when the launcher gave nothing.
        // Comparing whole vectors checks order and count too.
        expected.push_back(prefix.default_folder_c());
        expected.push_back(prefix.default_folder_d());
        EXPECT_EQ(league::install_folder_candidates(), expected);
    }
}

TEST(InstallFolder, LauncherFolderEqualToADefaultIsListedTwice) {
    testkit::WinePrefix prefix;
    prefix.write_launcher_settings("product_install_full_path: \"C:/Riot Games/League of Legends\"\n");
    EXPECT_EQ(league::install_folder_candidates(),
              (std::vector<fs::path>{prefix.default_folder_c(), prefix.default_folder_c(), prefix.default_folder_d()}));
}

TEST(InstallFolder, FirstExistingFolderIsTheInstallFolder) {
    testkit::WinePrefix prefix;
    // The candidate list is not empty here, but none of its folders exists in a fresh prefix.
    EXPECT_EQ(league::league_install_folder(), std::nullopt);

    // A file where the C: folder should be does not count.
    testkit::write_file(prefix.default_folder_c(), "pas un dossier");
    fs::create_directories(prefix.default_folder_d());
    EXPECT_EQ(league::league_install_folder(), prefix.default_folder_d());

    // A launcher folder reached through a link is followed.
    fs::create_directories(prefix.path() / "ailleurs");
    fs::create_directory_symlink(prefix.path() / "ailleurs", prefix.drive_c() / "Lien");
    prefix.write_launcher_settings("product_install_full_path: C:\\Lien\n");
    // The D: folder still exists, so this also shows that the launcher's folder wins. The path
    // returned is the link's own, not that of its target.
    EXPECT_EQ(league::league_install_folder(), prefix.drive_c() / "Lien");
}

TEST(InstallFolder, WinePrefixDefaultsToHomeWine) {
    testkit::WinePrefix prefix;
    ::unsetenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(league::wine_path("C:\\Riot Games"), fs::path(home) / ".wine/drive_c/Riot Games");
    ::setenv("WINEPREFIX", "", 1);
    // An empty WINEPREFIX counts as unset; taken literally, it would make the paths relative to
    // the working directory.
    EXPECT_EQ(league::wine_prefix(), fs::path(home) / ".wine");
}

TEST(InstallFolder, WindowsPathsMapIntoThePrefix) {
    testkit::WinePrefix prefix;
    // The drive letter may be in either case, and "C:\" gives the drive folder without a trailing
    // slash, which fs::path would treat as a different path. Only a single letter before the colon
    // is a drive: "CD:\x" just has its backslash turned.
    const std::pair<std::string, fs::path> cases[] = {
        {"C:\\", prefix.drive_c()},
        {"c:\\a\\b", prefix.drive_c() / "a/b"},
        {"D:\\Riot Games", prefix.drive_d() / "Riot Games"},
        {"D:", prefix.drive_d()},
        {"/home/joueur/lol", "/home/joueur/lol"},
        {"CD:\\x", "CD:/x"},
    };
    for (const auto& [windows, expected] : cases) EXPECT_EQ(league::wine_path(windows), expected) << windows;
}

}  // namespace

#pragma once
// The self-updater: reads the release manifest, offers a newer version, and installs it by
// downloading its package beside the install folder, checking its minisign signature, unpacking
// it into a staging folder beside it and exchanging the two folders. Nothing here needs a display.
//
// Manifest (JSON): {"version": "0.20.0", "notes": "…", "pub_date": "2027-01-10T12:00:00Z",
//   "platforms": {"linux-x86_64": {"url": "https://…/halvo-0.20.0-linux-x86_64.tar.gz",
//                                  "signature": "<the .minisig file's text>"}}}
// Package: a .tar.gz of the install folder (halvo-desktop, league-root-ca.pem, obs/bin/64bit/halvo-obs)
// with the list of those files (halvo-files.txt, itself included). Its signature's trusted comment
// is "HALVO <version> <platform>", e.g. "HALVO 0.20.0 linux-x86_64".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "update/updater_files.hpp"

namespace halvo::update {

struct UpdaterSettings {
    std::string endpoint;  // address of the release manifest
    std::string pubkey;    // minisign public-key file, as one Base64 text
    // From the configuration's `updater` object: the first of `endpoints`, and `pubkey`.
    static UpdaterSettings from_json(const common::json& updater);
};

struct UpdateRelease {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// The key of this system in the manifest's `platforms`.
std::string_view update_platform();

// A readable version is "MAJOR.MINOR.PATCH", optionally followed by "-pre-release" and "+build".
// Newer: a greater number triple; for the same triple, a release is newer than a pre-release.
// nullopt when either version is unreadable.
std::optional<bool> is_newer_version(std::string_view candidate, std::string_view current);

// Why a signature's trusted comment does not vouch for this release, in French, or nothing: it must
// read "HALVO <version> <platform>" exactly, name the offered version and this platform, and that
// version must be newer than the running one.
std::optional<std::string> signed_release_refusal(std::string_view comment, std::string_view version,
                                                  std::string_view platform, std::string_view current);

// The release of this platform, or the French reason the manifest cannot be used.
struct ManifestReading {
    std::optional<UpdateRelease> release;
    std::string error;
    bool newer = false;
};
ManifestReading read_update_manifest(std::string_view text, std::string_view platform, std::string_view current);

struct UpdateProgress {
    enum class Kind { Started, Progress, Finished } kind;
    std::optional<std::uint64_t> content_length;  // Started
    std::uint64_t chunk_length = 0;               // Progress
};
// The pages' form: {"event": "Started", "contentLength": n|null}, {"event": "Progress",
// "chunkLength": n}, {"event": "Finished"}.
std::string progress_json(const UpdateProgress& progress);

class Updater {
public:
    Updater(UpdaterSettings settings, std::string current_version);

    struct Check {
        std::optional<UpdateRelease> offer;  // kept for download_and_install
        std::optional<std::string> error;
    };
    Check check(std::chrono::milliseconds timeout);

    struct Install {
        std::optional<std::filesystem::path> program;  // the new halvo-desktop, once swapped in
        std::filesystem::path previous;                 // where the replaced version is kept
        std::string error;
    };
    // Installs the offer of the last check, when it is this version. On failure nothing installed
    // changed and no temporary file is left. Each step, and why it failed, goes to the log.
    Install download_and_install(const std::string& version, const std::function<void(const UpdateProgress&)>& progress);

    // After a new version failed to start: the replaced version goes back into the install folder
    // in one step (the new one takes its place beside it, removed at the next start). Returns why
    // it could not, with where the replaced version is kept.
    std::optional<std::string> put_back_previous(const Install& installed);

    const std::filesystem::path& install_folder() const { return install_folder_; }
    const std::string& current_version() const { return current_version_; }

    // For tests only: another manifest address, trust anchor, install folder and public key than
    // the program's.
    void set_for_tests(std::string endpoint, std::optional<std::filesystem::path> anchor,
                       std::optional<std::filesystem::path> install_folder,
                       std::optional<std::string> pubkey = std::nullopt);
    // For tests only: the steps of the swap.
    void set_swap_steps_for_tests(SwapSteps steps);

private:
    Install install_offer(const std::string& version, const std::function<void(const UpdateProgress&)>& progress);

    std::mutex mutex_;  // guards everything below but the flag
    UpdaterSettings settings_;
    std::string current_version_;
    std::optional<std::filesystem::path> anchor_;
    std::filesystem::path install_folder_;
    std::optional<UpdateRelease> pending_;
    std::string logged_offer_;  // the last version found that the log told
    SwapSteps swap_steps_;
    std::atomic<bool> installing_{false};
};

// Temporaries of an install (download, staging, the replaced version) live beside the install
// folder under names starting with this; the next start removes those an install made, once the
// folder holds every file of its list: at any point of an interrupted swap the folder holds one
// whole version (the old or the new), and what is beside it is then of no more use.
std::string update_temporary_prefix(const std::filesystem::path& install_folder);
void remove_update_leftovers(const std::filesystem::path& install_folder);

// The folder of the running program.
std::filesystem::path running_program_folder();

}  // namespace halvo::update

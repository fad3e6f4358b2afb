#pragma once
// Update packages and signatures for the updater's tests: hand-made tar entries (for the hostile
// ones that real tar will not write), real packages from scripts/package, and minisign keys made
// when the tests run (no secret key is committed).
#include <filesystem>
#include <string>
#include <vector>

namespace halvo::testkit {

struct TarEntry {
    std::string name;
    char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link, '3' device, '6' pipe
    std::string data;
    std::string link;
    unsigned mode = 0644;
};

// A gzip-compressed ustar archive of exactly these entries, then the end blocks.
void write_tar_gz(const std::filesystem::path& file, const std::vector<TarEntry>& entries);

// Runs a command through the shell; its output goes to the test log. Returns the exit status.
int run_command(const std::string& command);

struct SigningKey {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    std::string configured() const;  // the public-key file as one Base64 text
};

// `minisign -G` into dir, without a password.
SigningKey make_signing_key(const std::filesystem::path& dir, const std::string& name);

// The .minisig text of file: prehashed ("ED") by default, legacy ("Ed") when asked; the trusted
// comment names the release the way a release is signed.
std::string sign_file(const SigningKey& key, const std::filesystem::path& file, bool legacy = false,
                      const std::string& trusted_comment = "HALVO 0.20.0 linux-x86_64");

// A folder laid out like an install unpacked from a package (halvo-desktop, league-root-ca.pem,
// obs/bin/64bit/halvo-obs, and the list of those files, halvo-files.txt).
// The halvo-desktop stand-in writes its arguments, one per line, into `argument_file` and marks
// its version in `marker`.
void lay_out_install(const std::filesystem::path& dir, const std::string& marker,
                     const std::filesystem::path& argument_file);

}  // namespace halvo::testkit

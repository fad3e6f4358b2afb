/*
 * Writes tar archives block by block through zlib, runs minisign for keys and signatures, and lays
 * out a small install folder. Archive entries go in as the caller describes them, with names and
 * links cut at 100 bytes. A key pair from make_signing_key is what sign_file signs with, and
 * configured() turns its public half into text. A minisign command that fails, or an archive that
 * cannot be opened, throws.
 */
#include "tests/kit/update_package.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "tests/kit/temp_dir.hpp"

namespace halvo::testkit {

namespace fs = std::filesystem;

namespace {

// Writes width - 1 octal digits and leaves the field's last byte as the NUL of the zeroed header:
// mode 0644 in a field of 8 becomes "0000644". The value must fit in those digits.
void put_octal(std::array<char, 512>& h, std::size_t at, std::size_t width, unsigned long long value) {
    const std::string text = fmt::format("{:0{}o}", value, width - 1);
    std::memcpy(h.data() + at, text.data(), width - 1);
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

void write_tar_gz(const fs::path& file, const std::vector<TarEntry>& entries) {
    gzFile out = gzopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + file.string());
    for (const auto& e : entries) {
        std::array<char, 512> h{};
        std::memcpy(h.data(), e.name.data(), std::min<std::size_t>(e.name.size(), 100));
        put_octal(h, 100, 8, e.mode);
        put_octal(h, 108, 8, 0);
        put_octal(h, 116, 8, 0);
        // Only type '0' is followed by data below; a size on another type would make a reader skip
        // blocks that are not there.
        put_octal(h, 124, 12, e.type == '0' ? e.data.size() : 0);
        put_octal(h, 136, 12, 1700000000);
        h[156] = e.type;
        std::memcpy(h.data() + 157, e.link.data(), std::min<std::size_t>(e.link.size(), 100));
        // Six bytes take in the terminating NUL, which is part of the ustar magic; the version
        // after it has none.
        std::memcpy(h.data() + 257, "ustar", 6);
        std::memcpy(h.data() + 263, "00", 2);
        // The checksum is taken with its own field full of spaces and covers the whole header, so
        // every other field must be set before this.
        std::memset(h.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        // The largest possible sum, 512 * 255 = 130560, fits in six octal digits. A NUL follows
        // them, then the last space of the fill stays.
        const std::string check = fmt::format("{:06o}", sum);
        std::memcpy(h.data() + 148, check.data(), 6);
        h[154] = '\0';
        gzwrite(out, h.data(), 512);
        if (e.type == '0' && !e.data.empty()) {
            gzwrite(out, e.data.data(), static_cast<unsigned>(e.data.size()));
            // Fills up to a whole block: 700 bytes leave 188 in the second block and need 324
            // more. The outer % turns 512 into 0 for data that already ends on a block.
            const std::string pad((512 - e.data.size() % 512) % 512, '\0');
            if (!pad.empty()) gzwrite(out, pad.data(), static_cast<unsigned>(pad.size()));
        }
    }
    const std::string end(1024, '\0');
    gzwrite(out, end.data(), static_cast<unsigned>(end.size()));
    gzclose(out);
}

int run_command(const std::string& command) {
    const int rc = std::system(command.c_str());
    // A command ended by a signal, or one that system() could not start, counts as 1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}

// Encodes the whole file, three bytes to four characters. One or two bytes left over are padded
// with '=': "M" gives "TQ==" and "Ma" gives "TWE=". The casts keep bytes above 127 from becoming
// negative before the shifts.
std::string SigningKey::configured() const {
    const std::string text = read_file(public_file);
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += alphabet[(v >> k) & 63];
    }
    if (i + 1 == text.size()) {
        const unsigned v = (unsigned char)text[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

SigningKey make_signing_key(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    SigningKey key{dir / (name + ".pub"), dir / (name + ".key")};
    if (run_command(fmt::format("minisign -G -W -p {} -s {} >/dev/null", quoted(key.public_file),
                                quoted(key.secret_file))) != 0) {
        throw std::runtime_error("minisign -G failed (is minisign installed?)");
    }
    return key;
}

std::string sign_file(const SigningKey& key, const fs::path& file, bool legacy, const std::string& trusted_comment) {
    const fs::path sig = file.string() + ".minisig";
    // The text read back below can then only come from this run.
    fs::remove(sig);
    if (run_command(fmt::format("minisign -S {} -s {} -m {} -x {} -t {} >/dev/null", legacy ? "-l" : "",
                                quoted(key.secret_file), quoted(file), quoted(sig), quoted(fs::path(trusted_comment)))) != 0) {
        throw std::runtime_error("minisign -S failed");
    }
    return read_file(sig);
}

// The script writes to a .part file and renames it, so a test that waits for argument_file never
// sees half of the arguments.
void lay_out_install(const fs::path& dir, const std::string& marker, const fs::path& argument_file) {
    write_file(dir / "halvo-desktop",
               fmt::format("#!/bin/sh\n# {}\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > {}.part\nmv {}.part {}\n",
                           marker, quoted(argument_file), quoted(argument_file), quoted(argument_file)));
    write_file(dir / "league-root-ca.pem", "-----BEGIN CERTIFICATE-----\n" + marker + "\n-----END CERTIFICATE-----\n");
    write_file(dir / "obs/bin/64bit/halvo-obs", "#!/bin/sh\n# " + marker + "\n");
    // write_file creates plain files without the execute bit, so both programs need it set.
    fs::permissions(dir / "halvo-desktop", fs::perms(0755));
    fs::permissions(dir / "obs/bin/64bit/halvo-obs", fs::perms(0755));
    write_file(dir / "halvo-files.txt", "halvo-desktop\nhalvo-files.txt\nleague-root-ca.pem\nobs/bin/64bit/halvo-obs\n");
}

}  // namespace halvo::testkit

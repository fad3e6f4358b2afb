// The two checks that stand between a downloaded package and the install folder: the minisign
// signature, against keys and signatures made by the real minisign, and the unpacking, against
// archives built to escape their folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/app_context.hpp"
#include "update/minisign.hpp"
#include "update/tar_unpack.hpp"
#include "tests/kit/temp_dir.hpp"
#include "tests/kit/update_package.hpp"

namespace halvo::update {
namespace {

namespace fs = std::filesystem;
using testkit::TarEntry;
using testkit::TempDir;
using testkit::read_file;
using testkit::write_file;

// Returns a value, so it can't use a fatal assertion: an unreadable key or signature is recorded
// as a failure first, and BadSignature merely ends the call. A test that expects BadSignature
// therefore can't pass by way of a text that did not parse.
SignatureCheck check(const testkit::SigningKey& trusted, const std::string& signature_text, const fs::path& file) {
    const auto key = decode_minisign_public_key(trusted.configured());
    const auto sig = parse_minisign_signature(signature_text);
    EXPECT_TRUE(key && sig) << signature_text;
    if (!key || !sig) return SignatureCheck::BadSignature;
    return verify_minisign_file(*key, *sig, file);
}

// Counts lines from 0, so in a minisign signature 0 is the untrusted comment, 1 the signature, 2
// the trusted comment and 3 the signature over 1 and 2. An index past the end throws.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        // A last line without a newline ends the loop here. A closing newline adds no empty line,
        // since start then equals the size: "a\nb\n" gives two lines.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(MinisignCheck, AcceptsWhatMinisignSignsAndRefusesEveryAlteration) {
    TempDir dir;
    const auto ours = testkit::make_signing_key(dir / "keys", "ours");
    const auto other = testkit::make_signing_key(dir / "keys", "other");
    const fs::path file = dir / "paquet.tar.gz";
    // The file is 200003 bytes long and the altered copy below differs in its last byte alone, so
    // a check that stopped reading early would take both for the same.
    write_file(file, std::string(200000, 'p') + "fin");
    const std::string prehashed = testkit::sign_file(ours, file);
    // The last argument asks for the legacy form, as the two assertions below confirm.
    const std::string legacy = testkit::sign_file(ours, file, true);
    const std::string by_other = testkit::sign_file(other, file);
    ASSERT_TRUE(parse_minisign_signature(prehashed)->prehashed);
    ASSERT_FALSE(parse_minisign_signature(legacy)->prehashed);

    EXPECT_EQ(check(ours, prehashed, file), SignatureCheck::Valid);
    EXPECT_EQ(check(ours, by_other, file), SignatureCheck::OtherKey);
    // The legacy form would need the whole file in memory: refused, even without the file.
    EXPECT_EQ(check(ours, legacy, file), SignatureCheck::NotPrehashed);
    // NotPrehashed rather than FileUnreadable shows that the form is judged before the file is
    // opened.
    EXPECT_EQ(check(ours, legacy, dir / "absent"), SignatureCheck::NotPrehashed);
    EXPECT_EQ(verify_minisign_comment(*decode_minisign_public_key(ours.configured()), *parse_minisign_signature(legacy)),
              SignatureCheck::NotPrehashed);

    // The other key's signature relabelled with our key id: the key id alone proves nothing.
    {
        // The change is made in the parsed copy, so the comparison of key ids passes and the
        // refusal must come from the cryptography itself. Which failure is reported is left open.
        auto sig = *parse_minisign_signature(by_other);
        sig.key_id = parse_minisign_signature(prehashed)->key_id;
        EXPECT_NE(verify_minisign_file(*decode_minisign_public_key(ours.configured()), sig, file),
                  SignatureCheck::Valid);
        EXPECT_NE(verify_minisign_comment(*decode_minisign_public_key(ours.configured()), sig), SignatureCheck::Valid);
    }
    // A trusted comment edited after signing is found without the file.
    const std::string lines_edited = replace_line(prehashed, 2, "trusted comment: HALVO 9.9.9 linux-x86_64");
    EXPECT_EQ(check(ours, lines_edited, file), SignatureCheck::BadTrustedComment);
    EXPECT_EQ(verify_minisign_comment(*decode_minisign_public_key(ours.configured()),
                                      *parse_minisign_signature(lines_edited)),
              SignatureCheck::BadTrustedComment);
    // The same signatures over a file changed by one byte, in both forms.
    const fs::path tampered = dir / "altere.tar.gz";
    write_file(tampered, std::string(200000, 'p') + "fim");
    EXPECT_EQ(check(ours, prehashed, tampered), SignatureCheck::BadSignature);
    // A prehashed signature from the right key does get as far as reading the file, unlike the
    // legacy one above.
    EXPECT_EQ(check(ours, prehashed, dir / "absent"), SignatureCheck::FileUnreadable);
}

TEST(MinisignCheck, ReadsOnlyWellFormedKeysAndSignatures) {
    TempDir dir;
    const auto key = testkit::make_signing_key(dir.path(), "k");
    const fs::path file = dir / "f";
    write_file(file, "x");
    const std::string good = testkit::sign_file(key, file);
    // A public key is read in two forms: the text of minisign's own key file here, and the single
    // configured string that decode_minisign_public_key takes.
    EXPECT_TRUE(parse_minisign_public_key(read_file(key.public_file)));
    // The key that ships in the configuration is readable too.
    const auto config = common::json::parse(core::app_config_text());
    EXPECT_TRUE(decode_minisign_public_key(config["updater"]["pubkey"].get<std::string>()));

    // These start from a good signature and spoil one thing at a time. To drop the last line, the
    // search starts before the closing newline: "a\nb\nc\nd\n" is cut to "a\nb\nc".
    const std::string bad_signatures[] = {
        "",
        replace_line(good, 0, "comment: x"),
        replace_line(good, 2, "comment: x"),
        replace_line(good, 1, "RWQ" + std::string(97, 'A')),  // "Ed" key's prefix, not a signature's
        replace_line(good, 1, "not base64!"),
        replace_line(good, 3, "AAAA"),
        good.substr(0, good.rfind('\n', good.size() - 2)),  // three lines
        good + "extra\n",
    };
    for (const auto& s : bad_signatures) EXPECT_FALSE(parse_minisign_signature(s)) << s;
    for (const std::string& k : {std::string(), std::string("RWQ="), std::string("dW50cnVzdGVk"),
                                 std::string("%%%")}) {
        EXPECT_FALSE(decode_minisign_public_key(k)) << k;
    }
}

// Every file and folder under root, with links shown as "name -> target".
std::vector<std::string> listing(const fs::path& root) {
    std::vector<std::string> out;
    // The iterator does not enter folders through links by default, so a link is listed once by
    // name and one that points to a parent can't cause a loop.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string line = it->path().lexically_relative(root).string();
        if (it->is_symlink()) line += " -> " + fs::read_symlink(it->path()).string();
        out.push_back(line);
    }
    // Folders are read in no fixed order, so two equal trees compare equal only once sorted.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TarUnpack, UnpacksWhatTarWritesWithModesLinksAndLongNames) {
    TempDir dir;
    const fs::path src = dir / "src";
    // At 128 characters this is longer than the 100 bytes of a tar header's name field, which
    // forces tar to use the extra entries.
    const std::string long_name = "obs/" + std::string(120, 'n') + ".txt";
    write_file(src / "halvo-desktop", "#!/bin/sh\n");
    write_file(src / "obs/bin/64bit/halvo-obs", "obs");
    write_file(src / long_name, "long");
    // The leading 4 is the set-user-id bit, which the unpacker must drop while it keeps the 0755.
    fs::permissions(src / "halvo-desktop", fs::perms(04755));
    // The target is relative to obs/, so in the unpacked tree the link leads to the unpacked
    // program and not back to the source.
    fs::create_symlink("bin/64bit/halvo-obs", src / "obs/raccourci");
    fs::create_hard_link(src / "obs/bin/64bit/halvo-obs", src / "obs/copie");
    // Long names travel as GNU long-name entries in one format and as extended headers in the other.
    for (const std::string format : {"gnu", "pax"}) {
        const fs::path archive = dir / (format + ".tar.gz");
        // Packing "." gives names such as "./halvo-desktop" and an entry for the folder itself,
        // which the unpacker must accept.
        ASSERT_EQ(testkit::run_command("tar --format=" + format + " -czf '" + archive.string() + "' -C '" +
                                       src.string() + "' ."),
                  0);
        const fs::path into = dir / ("into-" + format);
        fs::create_directory(into);
        ASSERT_EQ(unpack_tar_gz(archive, into), std::nullopt) << format;
        // This compares names and link targets but neither contents nor modes, so those are
        // checked one by one below.
        EXPECT_EQ(listing(into), listing(src)) << format;
        EXPECT_EQ(read_file(into / long_name), "long") << format;
        EXPECT_EQ(read_file(into / "obs/raccourci"), "obs") << format;
        struct stat st {};
        ASSERT_EQ(::stat((into / "halvo-desktop").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << format << ": executable kept, set-id bit dropped";
    }
}

TEST(TarUnpack, RefusesEntriesThatLeaveTheFolderOrAreNotPlainFiles) {
    struct Case {
        // The entries give a name, a tar type, then content and link target where needed. The
        // types are 0 for a file, 1 a hard link, 2 a symbolic link, 3 a character device, 5 a
        // folder and 6 a pipe.
        const char* what;
        std::vector<TarEntry> entries;
        // Searched for inside the message, so a case may give just its beginning.
        const char* reason;
    };
    // A link is judged from the folder that holds it: in "sub/l", "../../evil" climbs from sub to
    // the root and then out of it. A file written through a link is refused even when, as with
    // "l/f", it would land inside.
    const std::vector<Case> cases = {
        {"absolute name", {{"/tmp/halvo-evil", '0', "x"}}, "entrée hors du dossier : /tmp/halvo-evil"},
        {"dot-dot name", {{"../evil", '0', "x"}}, "entrée hors du dossier : ../evil"},
        {"dot-dot inside a name", {{"a/../../evil", '0', "x"}}, "entrée hors du dossier"},
        {"link to an absolute place", {{"l", '2', "", "/etc"}}, "lien hors du dossier : l"},
        {"link upwards", {{"sub/", '5'}, {"sub/l", '2', "", "../../evil"}}, "lien hors du dossier : sub/l"},
        // By name "y/../x" stays inside; on disk y is the folder itself, so y/.. is its parent.
        {"link through a link", {{"y", '2', "", "."}, {"z", '2', "", "y/../evil"}}, "lien hors du dossier : z"},
        // The folder is "into" here; swapped in, it takes another name and "into" may be anyone's.
        {"link out and back in by the folder's own name", {{"f", '0', "x"}, {"a", '2', "", "../into/f"}},
         "lien hors du dossier : a"},
        {"the same from a sub-folder", {{"sub/", '5'}, {"sub/b", '2', "", "../../into/sub"}},
         "lien hors du dossier : sub/b"},
        {"the same through another link", {{"sub/", '5'}, {"up", '2', "", "sub/.."}, {"c", '2', "", "up/../into"}},
         "lien hors du dossier : c"},
        {"file written through a link", {{"sub/", '5'}, {"l", '2', "", "sub"}, {"l/f", '0', "x"}},
         "chemin à travers un lien : l/f"},
        {"hard link upwards", {{"h", '1', "", "../outside"}}, "lien hors du dossier : h"},
        {"hard link to nothing", {{"h", '1', "", "absent"}}, "lien hors du dossier : h"},
        {"character device", {{"tty", '3'}}, "fichier spécial refusé : tty"},
        {"pipe", {{"fifo", '6'}}, "fichier spécial refusé : fifo"},
        {"unknown kind", {{"v", 'V'}}, "type d'entrée inconnu : v"},
        {"twice the same file", {{"f", '0', "a"}, {"f", '0', "b"}}, "entrée en double"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // A real file just outside the folder, for the upward hard link to aim at and for a write
        // that escapes to damage.
        write_file(dir / "outside", "mine");
        const fs::path into = dir / "into";
        fs::create_directory(into);
        testkit::write_tar_gz(dir / "p.tar.gz", c.entries);
        // Taken once the archive is written, so that the archive itself does not count as a
        // change.
        const auto before = listing(dir.path());
        const auto refused = unpack_tar_gz(dir / "p.tar.gz", into);
        ASSERT_TRUE(refused) << c.what;
        EXPECT_NE(refused->find(c.reason), std::string::npos) << c.what << ": " << *refused;
        // Nothing appeared or changed outside the folder.
        auto after = listing(dir.path());
        // A refused archive may leave entries it had already unpacked, so what lies under "into/"
        // is ignored. The line "into" itself stays, and would differ if the folder were replaced
        // by a link.
        std::erase_if(after, [](const std::string& l) { return l.rfind("into/", 0) == 0; });
        auto expected = before;
        std::erase_if(expected, [](const std::string& l) { return l.rfind("into/", 0) == 0; });
        EXPECT_EQ(after, expected) << c.what;
        // The listing holds names alone, so a file overwritten in place would show up only here.
        EXPECT_EQ(read_file(dir / "outside"), "mine") << c.what;
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "halvo-evil")) << c.what;
    }
}

TEST(TarUnpack, RefusesDamagedTruncatedAndOversizedArchives) {
    TempDir dir;
    testkit::write_tar_gz(dir / "good.tar.gz", {{"a", '0', std::string(5000, 'a')}, {"b", '0', "b"}});
    const std::string good = read_file(dir / "good.tar.gz");
    write_file(dir / "cut.tar.gz", good.substr(0, good.size() / 2));
    write_file(dir / "plain.tar.gz", "not gzip at all");
    std::string flipped = good;
    // A value other than zero in an exclusive or always changes the byte, whatever it was.
    flipped[flipped.size() / 2] ^= 0x5a;
    write_file(dir / "flipped.tar.gz", flipped);

    struct Case {
        const char* file;
        UnpackLimits limits;
        const char* reason;
    };
    // The good archive holds 5000 + 1 bytes in two entries, so a limit of 4000 bytes or of one
    // entry is passed. For the cut and altered files just the word "archive" is required, as the
    // damage may be noticed at more than one stage.
    const Case cases[] = {
        {"cut.tar.gz", {}, "archive"},
        {"plain.tar.gz", {}, "archive illisible"},
        {"flipped.tar.gz", {}, "archive"},
        {"good.tar.gz", {.max_total_bytes = 4000}, "archive trop grande"},
        {"good.tar.gz", {.max_entries = 1}, "archive trop grande"},
    };
    for (const auto& c : cases) {
        // The good archive is used twice, so the entry limit is part of the name to give each run
        // an empty folder of its own.
        const fs::path into = dir / (std::string("into-") + c.file + std::to_string(c.limits.max_entries));
        fs::create_directory(into);
        const auto refused = unpack_tar_gz(dir / c.file, into, c.limits);
        ASSERT_TRUE(refused) << c.file;
        EXPECT_NE(refused->find(c.reason), std::string::npos) << c.file << ": " << *refused;
    }
    const fs::path into = dir / "into-good";
    fs::create_directory(into);
    // The same archive unpacks under the default limits, so the two refusals above came from the
    // limits and not from its content.
    EXPECT_EQ(unpack_tar_gz(dir / "good.tar.gz", into), std::nullopt);
    EXPECT_EQ(read_file(into / "a").size(), 5000u);
}

}  // namespace
}  // namespace halvo::update

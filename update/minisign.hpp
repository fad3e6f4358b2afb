#pragma once
// The minisign signature check for update packages (Ed25519 through libsodium). A signature is
// valid when it names the trusted key, its signature covers the file's BLAKE2b-512 hash (the "ED"
// form current minisign writes) and its global signature covers the signature and the trusted
// comment. The legacy "Ed" form signs the whole file, which would have to be held in memory to be
// checked: it is refused without reading the file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::update {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the file's BLAKE2b-512 hash; "Ed" otherwise
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<unsigned char, 64> global_signature{};
};

// A public-key file as `minisign -G` writes it: its comment line and its key line.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
// The same file written as one standard Base64 text (the form kept in the configuration).
std::optional<MinisignPublicKey> decode_minisign_public_key(std::string_view base64);
// A `.minisig` file's four lines.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view text);

enum class SignatureCheck { Valid, OtherKey, NotPrehashed, BadSignature, BadTrustedComment, FileUnreadable };

// The key and the trusted comment alone, without the file: what can be known before a download.
SignatureCheck verify_minisign_comment(const MinisignPublicKey& key, const MinisignSignature& signature);
// The whole check.
SignatureCheck verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                    const std::filesystem::path& file);

}  // namespace halvo::update

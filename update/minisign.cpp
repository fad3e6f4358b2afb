#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace halvo::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kMaxComment = 1024;

bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    if (!ready()) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// Splits into lines, each without its "\r\n" or "\n" end; a last line without an end counts.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_comment(std::string_view line, std::string_view prefix) {
    return line.starts_with(prefix) && line.size() - prefix.size() <= kMaxComment;
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
    const auto lines = lines_of(file_text);
    if (lines.size() != 2 || !is_comment(lines[0], kUntrusted)) return std::nullopt;
    const auto raw = from_base64(lines[1]);
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::optional<MinisignPublicKey> decode_minisign_public_key(std::string_view base64) {
    const auto raw = from_base64(base64);
    if (!raw) return std::nullopt;
    return parse_minisign_public_key(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()));
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    if (lines.size() != 4 || !is_comment(lines[0], kUntrusted) || !is_comment(lines[2], kTrusted)) return std::nullopt;
    const auto raw = from_base64(lines[1]);
    const auto global = from_base64(lines[3]);
    if (!raw || raw->size() != 74 || !global || global->size() != 64 || (*raw)[0] != 'E') return std::nullopt;
    MinisignSignature sig;
    if ((*raw)[1] == 'D') {
        sig.prehashed = true;
    } else if ((*raw)[1] != 'd') {
        return std::nullopt;
    }
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

SignatureCheck verify_minisign_comment(const MinisignPublicKey& key, const MinisignSignature& signature) {
    if (!ready()) return SignatureCheck::BadSignature;
    if (key.key_id != signature.key_id) return SignatureCheck::OtherKey;
    if (!signature.prehashed) return SignatureCheck::NotPrehashed;
    std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
        return SignatureCheck::BadTrustedComment;
    }
    return SignatureCheck::Valid;
}

SignatureCheck verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                                    const std::filesystem::path& file) {
    if (const auto comment = verify_minisign_comment(key, signature); comment != SignatureCheck::Valid) return comment;
    std::ifstream in(file, std::ios::binary);
    if (!in) return SignatureCheck::FileUnreadable;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = in.gcount();
        if (n > 0) crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buffer.data()), std::size_t(n));
    }
    if (in.bad()) return SignatureCheck::FileUnreadable;
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0) {
        return SignatureCheck::BadSignature;
    }
    return SignatureCheck::Valid;
}

}  // namespace halvo::update

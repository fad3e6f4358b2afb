/*
 * Finds an embedded page by its path, unpacks it in memory and names its content type. A lookup
 * returns a pointer into the table itself, so it is valid only as long as the table is;
 * decompress_asset then builds a fresh string from that entry on each call, with no cache.
 */
#include "serve/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace halvo::serve {

const PackedAsset* find_asset(std::string_view path) { return find_asset(packed_assets(), path); }

// Compares the whole path, case included; the first match wins and entries with a null path are
// skipped.
const PackedAsset* find_asset(std::span<const PackedAsset> table, std::string_view path) {
    for (const auto& a : table) {
        if (a.path && path == a.path) return &a;
    }
    return nullptr;
}

std::optional<std::string> decompress_asset(const PackedAsset& asset) {
    BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!s) return std::nullopt;
    std::string out;
    std::array<uint8_t, 65536> buffer{};
    size_t available_in = asset.size;
    const uint8_t* next_in = asset.data;
    // Set so that the loop runs at least once. All the input is supplied up front, so a request
    // for more input means truncated data and ends the loop as a failure.
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t available_out = buffer.size();
        uint8_t* next_out = buffer.data();
        r = BrotliDecoderDecompressStream(s, &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appends only what this pass wrote: the buffer's size less the room left over.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    }
    BrotliDecoderDestroyInstance(s);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
        {".svg", "image/svg+xml"},     {".ico", "image/x-icon"},      {".gif", "image/gif"},
        {".woff2", "font/woff2"},      {".woff", "font/woff"},        {".ttf", "font/ttf"},
        {".mp4", "video/mp4"},         {".webm", "video/webm"},       {".txt", "text/plain"},
        {".wasm", "application/wasm"}, {".map", "application/json"},  {".md", "text/markdown"},
    };
    // Only the last extension counts: "app.js.map" is looked up as ".map". The comparison is
    // case-sensitive, so ".PNG" gets the fallback.
    const auto dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        const auto ext = path.substr(dot);
        for (const auto& [e, t] : types) {
            if (ext == e) return t;
        }
    }
    return "application/octet-stream";
}

}  // namespace halvo::serve

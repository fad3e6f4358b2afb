#pragma once
// The embedded pages: a read-only table of Brotli-compressed files keyed by path.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace halvo::serve {

struct PackedAsset {
    const char* path;  // "/index.html"
    const unsigned char* data;
    std::size_t size;
};

// Generated at build time from the web build's output.
std::span<const PackedAsset> packed_assets();

const PackedAsset* find_asset(std::string_view path);
// The same lookup in another table (tests serve their own pages).
const PackedAsset* find_asset(std::span<const PackedAsset> table, std::string_view path);
// The decompressed content, or nullopt when the data is not valid Brotli.
std::optional<std::string> decompress_asset(const PackedAsset& asset);
// Content type by extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

}  // namespace halvo::serve

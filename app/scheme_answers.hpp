#pragma once
// What the web views' custom schemes answer in this program: its pages from the packed table, each
// under the content security policy, and the local files the asset rules admit, in byte ranges.
#include <span>
#include <string>

#include "serve/asset_table.hpp"
#include "shell/custom_schemes.hpp"

namespace halvo::app {

// The answerer over one page table (the compiled one in the program; tests bring their own).
shell::SchemeAnswerer scheme_answerer(std::span<const serve::PackedAsset> pages, std::string security_policy);

}  // namespace halvo::app

#pragma once
// Brotli compression as the build packs the pages, for tests that serve page tables of their own.
#include <string>

namespace halvo::testkit {

// The text compressed; fails the running test when the encoder refuses it.
std::string brotli_compressed(const std::string& text);

}  // namespace halvo::testkit

/*
 * Compresses a string in one call at the library's default settings.
 */
#include "tests/kit/brotli_text.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace halvo::testkit {

std::string brotli_compressed(const std::string& text) {
    // The library's upper bound, so the output fits in one pass.
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    // The encoder has replaced the capacity in size with the bytes written.
    out.resize(size);
    return out;
}

}  // namespace halvo::testkit

/*
 * Turns an X image into tightly packed rows of four bytes a pixel, blue first: whole rows are
 * copied when the pixels already lie that way, otherwise each pixel is taken apart by the image's
 * colour masks.
 */
#include "platform/linux/x11_image.hpp"

#include <X11/Xutil.h>

#include <cstring>

namespace halvo::platform::x11 {

namespace {

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    // An empty mask has no set bit for the loop below to stop at.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    const unsigned long v = (pixel & mask) >> shift;
    // Stretches narrower channels to the full byte, rounding down: with mask 0xf800, max is 31, so
    // 31 gives 255 and 16 gives 131.
    return static_cast<std::uint8_t>(max == 255 ? v : v * 255 / max);
}

}  // namespace

bool is_plain_bgra(const XImage* image) {
    return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
           image->green_mask == 0xff00 && image->blue_mask == 0xff;
}

void copy_to_bgra(XImage* image, std::vector<std::uint8_t>& out) {
    const std::size_t row = std::size_t(image->width) * 4;
    out.resize(row * image->height);
    const bool plain = is_plain_bgra(image);
    for (int y = 0; y < image->height; ++y) {
        std::uint8_t* dst = out.data() + row * y;
        if (plain) {
            // Source rows may be padded, so they advance by bytes_per_line, not by row.
            std::memcpy(dst, image->data + std::size_t(image->bytes_per_line) * y, row);
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            dst[x * 4 + 0] = channel(p, image->blue_mask);
            dst[x * 4 + 1] = channel(p, image->green_mask);
            dst[x * 4 + 2] = channel(p, image->red_mask);
            dst[x * 4 + 3] = 255;
        }
    }
}

}  // namespace halvo::platform::x11

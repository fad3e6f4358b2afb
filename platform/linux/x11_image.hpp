#pragma once
// X images to top-down BGRA rows. Only platform/linux includes this header.
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace halvo::platform::x11 {

// 32 bits per pixel, blue first in memory: the rows can be used as they are.
bool is_plain_bgra(const XImage* image);

// Copies any image into `out` as tightly packed BGRA rows (alpha 255 where the image has none).
void copy_to_bgra(XImage* image, std::vector<std::uint8_t>& out);

}  // namespace halvo::platform::x11

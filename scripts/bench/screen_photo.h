// For the bench programs that read the screen as it is shown (the root window's pixels, which hold
// what a compositing manager drew, or the windows themselves without one): the real-time clock
// their times are told in, the test of a pixel against the game's flat colour, and a photograph of
// a rectangle written as a binary PPM file.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <time.h>

enum { kColourTolerance = 8 };

static double real_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Whether a channel of the pixel is more than kColourTolerance away from the colour's (0xRRGGBB).
static int far_from(unsigned long p, unsigned long colour) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = (int)((p >> shift) & 0xff) - (int)((colour >> shift) & 0xff);
        if (d > kColourTolerance || d < -kColourTolerance) return 1;
    }
    return 0;
}

static void write_ppm(const char* path, XImage* image, int w, int h) {
    FILE* f = fopen(path, "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(image, i, j);
            const unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            fwrite(rgb, 1, 3, f);
        }
    }
    fclose(f);
}

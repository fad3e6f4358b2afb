// For scripts/bench-overlay-start: photographs a rectangle of the screen as it is shown (the root
// window's pixels, which hold what a compositing manager drew, or the windows themselves without
// one) every PERIOD seconds for SECONDS, and tells for each photograph the share of its pixels
// that are black (every channel 2 or less), and of those that do not show the game's flat colour
// RRGGBB (a channel more than 8 away). A window mapped before it has drawn anything, or the
// see-through parts of one drawn without a compositor, show black; the overlay's dark loading
// sheet (#06090b) covers the game without being black, and so does a picture of it the web engine
// kept after the page let it go.
// Usage: black_watch RRGGBB X Y WIDTH HEIGHT SECONDS PERIOD [SINCE]
// Prints "S BLACK COVERED" per photograph: S the seconds since SINCE (a real-time clock reading;
// default 0: the clock itself), BLACK and COVERED the pixels per thousand. With
// BLACK_WATCH_SHOTS=DIR each photograph with black in it or covering a fifth of the game or more is
// written there as S.ppm (binary PPM).
#include <stdlib.h>
#include <unistd.h>

#include "screen_photo.h"

enum { kBlack = 2 };

static int black(unsigned long p) {
    return ((p >> 16) & 0xff) <= kBlack && ((p >> 8) & 0xff) <= kBlack && (p & 0xff) <= kBlack;
}

static void write_shot(const char* dir, double at, XImage* image, int w, int h) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%07.2f.ppm", dir, at);
    write_ppm(path, image, w, h);
}

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        fprintf(stderr, "usage: black_watch RRGGBB X Y WIDTH HEIGHT SECONDS PERIOD [SINCE]\n");
        return 2;
    }
    const unsigned long colour = strtoul(argv[1], NULL, 16);
    const int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
    const double period = atof(argv[7]);
    const double since = argc == 9 ? atof(argv[8]) : 0;
    const double end = real_now() + atof(argv[6]);
    if (w <= 0 || h <= 0 || period <= 0) return fprintf(stderr, "black_watch: empty rectangle or period\n"), 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "black_watch: no display\n"), 1;
    const char* shots = getenv("BLACK_WATCH_SHOTS");
    if (shots && !*shots) shots = NULL;
    // On a starved machine a photograph may take longer than the period: the next one is then taken
    // at once, and none after SECONDS.
    for (double next = real_now(); real_now() < end;) {
        const double wait = next - real_now();
        if (wait > 0) usleep((useconds_t)(wait * 1e6));
        const double t = real_now();
        next = (next + period > t) ? next + period : t;
        XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        if (!image) continue;
        long dark = 0, covered = 0;
        for (int j = 0; j < h; ++j) {
            const unsigned int* row = (const unsigned int*)(image->data + (long)j * image->bytes_per_line);
            for (int i = 0; i < w; ++i) {
                const unsigned long p = image->bits_per_pixel == 32 ? row[i] : XGetPixel(image, i, j);
                dark += black(p);
                covered += far_from(p, colour);
            }
        }
        const long all = (long)w * h;
        printf("%.2f %ld %ld\n", t - since, dark * 1000 / all, covered * 1000 / all);
        fflush(stdout);
        if (shots && (dark > 0 || covered * 5 >= all)) write_shot(shots, t - since, image, w, h);
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return 0;
}

// For scripts/bench-overlay-start: reads the screen as it is shown (the root window's pixels, which
// hold what a compositing manager drew, or the windows themselves without one) in one rectangle
// every 50 ms, and tells when something other than the game's flat colour is drawn there, or when
// it is gone again. A pixel counts as drawn when one of its channels is more than 8 away from the
// colour's. The rectangle counts as drawn from 200 such pixels on (a stray pointer or a frame's
// corner is not a widget) when they are not all of one colour: a screen before the game's window
// shows, a window fading in, an empty window that blacks out the game are not widgets.
// Usage: screen_watch drawn|clear RRGGBB X Y WIDTH HEIGHT SECONDS [SINCE]
//   drawn: waits until something is drawn in the rectangle;
//   clear: waits until it shows the game alone (fewer than 200 pixels drawn).
// Prints "drawn|clear S N X0 Y0 X1 Y1 [first look]": S the seconds since SINCE (a real-time clock
// reading; default 0: the clock itself), N the pixels drawn and their bounds (inclusive), "first
// look" when the first reading already showed it. Exits 1 after SECONDS without it, printing
// "timeout S N ..." with the last reading. With SCREEN_WATCH_TRACE set, every reading whose count
// changed goes to the standard error, with the colour of its first pixel drawn; with
// SCREEN_WATCH_SHOT=FILE the rectangle as last read is written there (binary PPM).
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "screen_photo.h"

enum { kDrawnPixels = 200 };

struct Reading {
    long drawn;
    int x0, y0, x1, y1;
    unsigned long sample;  // the first pixel drawn
    int varied;            // the pixels drawn are not all of one colour
};


// Reads the rectangle into `r`; with `shot`, also writes it there.
static int read_screen(Display* d, unsigned long colour, int x, int y, int w, int h, struct Reading* r,
                       const char* shot) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (!image) return 0;
    r->drawn = 0;
    r->varied = 0;
    r->x0 = r->y0 = 1 << 30;
    r->x1 = r->y1 = -1;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(image, i, j);
            if (!far_from(p, colour)) continue;
            if (r->drawn++ == 0) r->sample = p;
            else if (!r->varied) r->varied = far_from(p, r->sample);
            if (x + i < r->x0) r->x0 = x + i;
            if (x + i > r->x1) r->x1 = x + i;
            if (y + j < r->y0) r->y0 = y + j;
            if (y + j > r->y1) r->y1 = y + j;
        }
    }
    if (shot) write_ppm(shot, image, w, h);
    XDestroyImage(image);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        fprintf(stderr, "usage: screen_watch drawn|clear RRGGBB X Y WIDTH HEIGHT SECONDS [SINCE]\n");
        return 2;
    }
    const int want_drawn = strcmp(argv[1], "drawn") == 0;
    if (!want_drawn && strcmp(argv[1], "clear") != 0) return fprintf(stderr, "screen_watch: drawn or clear\n"), 2;
    const unsigned long colour = strtoul(argv[2], NULL, 16);
    const int x = atoi(argv[3]), y = atoi(argv[4]), w = atoi(argv[5]), h = atoi(argv[6]);
    const double end = real_now() + atof(argv[7]);
    const double since = argc == 9 ? atof(argv[8]) : 0;
    if (w <= 0 || h <= 0) return fprintf(stderr, "screen_watch: empty rectangle\n"), 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "screen_watch: no display\n"), 1;
    int look = 0;
    struct Reading r = {0, 0, 0, -1, -1, 0, 0};
    const int trace = getenv("SCREEN_WATCH_TRACE") != NULL;
    const char* shot = getenv("SCREEN_WATCH_SHOT");
    if (shot && !*shot) shot = NULL;
    long traced = -1;
    for (;;) {
        const double t = real_now();
        if (read_screen(d, colour, x, y, w, h, &r, NULL)) {
            if (trace && r.drawn != traced) {
                fprintf(stderr, "%.2f %ld %d %d %d %d %06lx\n", t - since, r.drawn, r.x0, r.y0, r.x1, r.y1,
                        r.drawn ? r.sample & 0xffffff : 0);
                traced = r.drawn;
            }
            const int drawn = r.drawn >= kDrawnPixels && r.varied;
            ++look;
            if (want_drawn ? drawn : r.drawn < kDrawnPixels) {
                printf("%s %.2f %ld %d %d %d %d%s\n", argv[1], t - since, r.drawn, r.x0, r.y0, r.x1, r.y1,
                       look == 1 ? " first look" : "");
                fflush(stdout);
                if (shot) read_screen(d, colour, x, y, w, h, &r, shot);
                return 0;
            }
        }
        if (t >= end) break;
        usleep(50000);
    }
    printf("timeout %.2f %ld %d %d %d %d\n", real_now() - since, r.drawn, r.x0, r.y0, r.x1, r.y1);
    fflush(stdout);
    if (shot) read_screen(d, colour, x, y, w, h, &r, shot);
    return 1;
}

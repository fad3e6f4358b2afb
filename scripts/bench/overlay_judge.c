// For scripts/bench-overlay-game: judges the overlay over the stand-in game (one flat colour) from
// the screen as it is shown (the root window's pixels, which hold what a compositing manager drew,
// or the windows themselves without one), widget by widget, at the places the overlay page draws
// its default widgets when the game's settings file gives no HUD scale:
//   pace        framed, its top-left corner at 0.4 % x 30 % of the game's picture, 236 px wide;
//   objectives  framed, at 44.5 % x 1.2 %, 214 px wide;
//   minimap     the timers over the game's minimap (bottom right, 35 % of the height square).
// (pixel sizes at a 1080-pixel-high picture, in proportion otherwise). A framed widget shows its
// own content when its frame's top bar (the gradient from #64e6c0 to #ff8fad, at least 60 % of the
// frame's width) starts at its corner and the logo mark (both colours) sits below it; the minimap
// timers when a little is drawn there (0.05 to 25 % of the square) with light text among it.
// Otherwise the box shows "none" (the game), "black" (half its pixels or more black: every channel
// 2 or less), "dark" (70 % or more with no channel above 48: a dark picture kept of the loading
// sheet or an empty window) or "foreign" (something else: a player card of the sheet).
// The loading sheet counts as shown when 90 % of the picture is covered (not the game's colour),
// and as gone when the middle of the picture (40-60 % x 28-72 %, where only the gold widget draws,
// on Tab) is clear: fewer than 200 pixels drawn.
// Usage:
//   overlay_judge sheet RRGGBB X Y W H SECONDS SINCE
//       waits for the sheet: "sheet S" or "timeout S".
//   overlay_judge widgets RRGGBB X Y W H SECONDS SINCE
//       waits until one photograph shows the sheet gone and every widget's own content:
//       "drawn S gone S0 pace S1 objectives S2 minimap S3" (each the first photograph it held in),
//       or after SECONDS "timeout S gone S0|no pace STATUS|S1 ..." with the last photograph's state.
//   overlay_judge look RRGGBB X Y W H
//       one photograph: "sheet gone|there pace STATUS objectives STATUS minimap STATUS".
//   overlay_judge bar RRGGBB X Y W H WIDGET [LONGER_THAN SECONDS SINCE]
//       the framed widget's top bar: "bar X0 Y0 LENGTH" (screen pixels), or "none"; with
//       LONGER_THAN, waits until the bar is longer than that: "longer S X0 Y0 LENGTH" or
//       "timeout S ...".
// S: seconds since SINCE (a real-time clock reading). With OVERLAY_JUDGE_SHOT=FILE, the game's
// picture as last judged is written there (binary PPM); with OVERLAY_JUDGE_FROM=FILE, such a
// photograph is judged instead of the screen.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "screen_photo.h"

enum { kDrawnPixels = 200, kWidgets = 3 };

static const char* const kNames[kWidgets] = {"pace", "objectives", "minimap"};
// The framed widgets' corners (fractions of the picture) and widths at 1080 pixels high.
static const double kCornerX[2] = {0.004, 0.445}, kCornerY[2] = {0.3, 0.012}, kFrameWidth[2] = {236, 214};
static const unsigned long kPrimary = 0x64e6c0, kIce = 0xff8fad;

struct Picture {
    XImage* image;
    int x, y, w, h;      // the game's picture on the screen
    unsigned char* rgb;  // or a photograph read from a file
};

static int channel(unsigned long p, int shift) { return (int)((p >> shift) & 0xff); }

static unsigned long pixel(const struct Picture* pic, int i, int j) {
    if (i < 0 || j < 0 || i >= pic->w || j >= pic->h) return 0;
    if (pic->rgb) {
        const unsigned char* p = pic->rgb + ((long)j * pic->w + i) * 3;
        return (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2];
    }
    return XGetPixel(pic->image, i, j) & 0xffffff;
}

static int near(unsigned long p, unsigned long c, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = channel(p, shift) - channel(c, shift);
        if (d > tolerance || d < -tolerance) return 0;
    }
    return 1;
}

// On the frame bar's gradient: near the line from the primary colour to the ice colour.
static int on_bar(unsigned long p) {
    const double r = channel(p, 16), g = channel(p, 8), b = channel(p, 0);
    const double dr = 0xff - 0x64, dg = 0x8f - 0xe6, db = 0xad - 0xc0;
    double t = ((r - 0x64) * dr + (g - 0xe6) * dg + (b - 0xc0) * db) / (dr * dr + dg * dg + db * db);
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const double er = r - (0x64 + t * dr), eg = g - (0xe6 + t * dg), eb = b - (0xc0 + t * db);
    return er * er + eg * eg + eb * eb < 40.0 * 40.0;
}

struct Bar {
    int x, y, length;  // in the picture
};

// The longest run of bar pixels in the rows around the widget's corner, starting near it.
static struct Bar find_bar(const struct Picture* pic, int widget) {
    const double unit = pic->h / 1080.0;
    const int ex = (int)(kCornerX[widget] * pic->w), ey = (int)(kCornerY[widget] * pic->h);
    struct Bar best = {0, 0, 0};
    for (int j = ey - 6; j <= ey + 6 + (int)(4 * unit); ++j) {
        for (int start = ex - 4; start <= ex + 16; ++start) {
            if (!on_bar(pixel(pic, start, j)) || on_bar(pixel(pic, start - 1, j))) continue;
            int end = start;
            while (end < pic->w && on_bar(pixel(pic, end, j))) ++end;
            if (end - start > best.length) best = (struct Bar){start, j, end - start};
        }
    }
    return best;
}

// What the box shows where it is not the widget: none, black, dark or foreign.
static const char* box_state(const struct Picture* pic, unsigned long colour, int x0, int y0, int w, int h) {
    long all = 0, game = 0, black = 0, dark = 0;
    for (int j = y0; j < y0 + h; ++j) {
        for (int i = x0; i < x0 + w; ++i) {
            const unsigned long p = pixel(pic, i, j);
            ++all;
            game += !far_from(p, colour);
            black += channel(p, 16) <= 2 && channel(p, 8) <= 2 && channel(p, 0) <= 2;
            dark += channel(p, 16) <= 48 && channel(p, 8) <= 48 && channel(p, 0) <= 48;
        }
    }
    if (all == 0 || game * 10 >= all * 9) return "none";
    if (black * 2 >= all) return "black";
    if (dark * 10 >= all * 7) return "dark";
    return "foreign";
}

static const char* framed_state(const struct Picture* pic, unsigned long colour, int widget) {
    const double unit = pic->h / 1080.0;
    const int width = (int)(kFrameWidth[widget] * unit);
    const struct Bar bar = find_bar(pic, widget);
    if (bar.length >= width * 6 / 10) {
        // The logo mark: both colours in the header's first 30 pixels.
        int primary = 0, ice = 0;
        for (int j = bar.y + 2; j < bar.y + (int)(28 * unit); ++j) {
            for (int i = bar.x; i < bar.x + (int)(30 * unit); ++i) {
                const unsigned long p = pixel(pic, i, j);
                primary += near(p, kPrimary, 48);
                ice += near(p, kIce, 48);
            }
        }
        if (primary >= 6 && ice >= 6) return "own";
    }
    return box_state(pic, colour, (int)(kCornerX[widget] * pic->w), (int)(kCornerY[widget] * pic->h), width,
                     (int)(30 * unit));
}

static void minimap_box(const struct Picture* pic, int* x0, int* y0, int* w, int* h) {
    const double size = 0.35, fw = size * pic->h / pic->w;
    const double margin = 15.0 / 378 * fw, below = 10.0 / 378 * size;
    *x0 = (int)((1 - fw - margin) * pic->w);
    *y0 = (int)((1 - size - below) * pic->h);
    *w = (int)(fw * pic->w);
    *h = (int)(size * pic->h);
}

static const char* minimap_state(const struct Picture* pic, unsigned long colour) {
    int x0, y0, w, h;
    minimap_box(pic, &x0, &y0, &w, &h);
    long all = 0, drawn = 0, light = 0;
    for (int j = y0; j < y0 + h; ++j) {
        for (int i = x0; i < x0 + w; ++i) {
            const unsigned long p = pixel(pic, i, j);
            ++all;
            drawn += far_from(p, colour);
            light += channel(p, 16) >= 150 && channel(p, 8) >= 150 && channel(p, 0) >= 150;
        }
    }
    if (drawn * 2000 >= all && drawn * 4 <= all && light >= 20) return "own";
    return box_state(pic, colour, x0, y0, w, h);
}

// Pixels drawn (not the game's colour) in a part of the picture given in fractions.
static long drawn_in(const struct Picture* pic, unsigned long colour, double fx, double fy, double fw, double fh) {
    long drawn = 0;
    for (int j = (int)(fy * pic->h); j < (int)((fy + fh) * pic->h); ++j)
        for (int i = (int)(fx * pic->w); i < (int)((fx + fw) * pic->w); ++i) drawn += far_from(pixel(pic, i, j), colour);
    return drawn;
}

// A binary PPM photograph of the game's picture (as the bench keeps them), to judge it again.
static int read_ppm(const char* path, struct Picture* pic) {
    FILE* f = fopen(path, "rb");
    int w, h, max;
    if (!f || fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || fgetc(f) == EOF || max != 255 || w != pic->w ||
        h != pic->h) {
        if (f) fclose(f);
        return 0;
    }
    pic->rgb = malloc((size_t)w * h * 3);
    const int whole = pic->rgb && fread(pic->rgb, 3, (size_t)w * h, f) == (size_t)w * h;
    fclose(f);
    return whole;
}

static int take(Display* d, struct Picture* pic) {
    if (pic->rgb) return 1;
    if (pic->image) XDestroyImage(pic->image);
    pic->image = XGetImage(d, DefaultRootWindow(d), pic->x, pic->y, (unsigned)pic->w, (unsigned)pic->h, AllPlanes,
                           ZPixmap);
    return pic->image != NULL;
}

static void keep(const struct Picture* pic) {
    const char* shot = getenv("OVERLAY_JUDGE_SHOT");
    if (shot && *shot && pic->image && !pic->rgb) write_ppm(shot, pic->image, pic->w, pic->h);
}

static const char* state_of(const struct Picture* pic, unsigned long colour, int widget) {
    return widget < 2 ? framed_state(pic, colour, widget) : minimap_state(pic, colour);
}

static int sheet_gone(const struct Picture* pic, unsigned long colour) {
    return drawn_in(pic, colour, 0.40, 0.28, 0.20, 0.44) < kDrawnPixels;
}

int main(int argc, char** argv) {
    if (argc < 7) {
        fprintf(stderr, "usage: overlay_judge sheet|widgets|look|bar RRGGBB X Y W H ...\n");
        return 2;
    }
    const char* mode = argv[1];
    const unsigned long colour = strtoul(argv[2], NULL, 16);
    struct Picture pic = {NULL, atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), NULL};
    if (pic.w <= 0 || pic.h <= 0) return fprintf(stderr, "overlay_judge: empty rectangle\n"), 2;
    const char* from = getenv("OVERLAY_JUDGE_FROM");
    if (from && *from) {
        if (!read_ppm(from, &pic)) return fprintf(stderr, "overlay_judge: %s is no %dx%d photograph\n", from, pic.w, pic.h), 1;
    }
    Display* d = pic.rgb ? NULL : XOpenDisplay(NULL);
    if (!d && !pic.rgb) return fprintf(stderr, "overlay_judge: no display\n"), 1;

    if (strcmp(mode, "look") == 0) {
        if (!take(d, &pic)) return 1;
        printf("sheet %s", sheet_gone(&pic, colour) ? "gone" : "there");
        for (int k = 0; k < kWidgets; ++k) printf(" %s %s", kNames[k], state_of(&pic, colour, k));
        printf("\n");
        keep(&pic);
        return 0;
    }
    if (strcmp(mode, "bar") == 0) {
        if (argc != 8 && argc != 11) return fprintf(stderr, "overlay_judge: bar WIDGET [LONGER_THAN SECONDS SINCE]\n"), 2;
        const int widget = strcmp(argv[7], "objectives") == 0 ? 1 : 0;
        const int longer = argc == 11 ? atoi(argv[8]) : -1;
        const double end = real_now() + (argc == 11 ? atof(argv[9]) : 0);
        const double since = argc == 11 ? atof(argv[10]) : 0;
        struct Bar bar = {0, 0, 0};
        for (;;) {
            const double t = real_now();
            if (take(d, &pic)) bar = find_bar(&pic, widget);
            if (longer < 0) {
                if (bar.length > 0) printf("bar %d %d %d\n", pic.x + bar.x, pic.y + bar.y, bar.length);
                else printf("none\n");
                keep(&pic);
                return 0;
            }
            if (bar.length > longer) {
                printf("longer %.2f %d %d %d\n", t - since, pic.x + bar.x, pic.y + bar.y, bar.length);
                keep(&pic);
                return 0;
            }
            if (t >= end) break;
            usleep(100000);
        }
        printf("timeout %.2f %d %d %d\n", real_now() - since, pic.x + bar.x, pic.y + bar.y, bar.length);
        keep(&pic);
        return 1;
    }
    if (argc != 9) return fprintf(stderr, "overlay_judge: %s RRGGBB X Y W H SECONDS SINCE\n", mode), 2;
    const double end = real_now() + atof(argv[7]);
    const double since = atof(argv[8]);
    if (strcmp(mode, "sheet") == 0) {
        for (;;) {
            const double t = real_now();
            if (take(d, &pic) && drawn_in(&pic, colour, 0, 0, 1, 1) * 10 >= (long)pic.w * pic.h * 9) {
                printf("sheet %.2f\n", t - since);
                keep(&pic);
                return 0;
            }
            if (t >= end) break;
            usleep(100000);
        }
        printf("timeout %.2f\n", real_now() - since);
        keep(&pic);
        return 1;
    }
    if (strcmp(mode, "widgets") != 0) return fprintf(stderr, "overlay_judge: unknown mode %s\n", mode), 2;
    double first[kWidgets + 1];
    for (int k = 0; k <= kWidgets; ++k) first[k] = -1;
    const char* states[kWidgets] = {"none", "none", "none"};
    int gone = 0;
    for (;;) {
        const double t = real_now();
        if (take(d, &pic)) {
            gone = sheet_gone(&pic, colour);
            if (gone && first[kWidgets] < 0) first[kWidgets] = t - since;
            int all = gone;
            for (int k = 0; k < kWidgets; ++k) {
                states[k] = state_of(&pic, colour, k);
                const int own = strcmp(states[k], "own") == 0;
                if (own && first[k] < 0) first[k] = t - since;
                all = all && own;
            }
            if (all) {
                printf("drawn %.2f gone %.2f", t - since, first[kWidgets]);
                for (int k = 0; k < kWidgets; ++k) printf(" %s %.2f", kNames[k], first[k]);
                printf("\n");
                keep(&pic);
                return 0;
            }
        }
        if (t >= end) break;
        usleep(100000);
    }
    printf("timeout %.2f gone %s", real_now() - since, gone ? "yes" : "no");
    for (int k = 0; k < kWidgets; ++k) printf(" %s %s", kNames[k], states[k]);
    printf("\n");
    keep(&pic);
    return 1;
}

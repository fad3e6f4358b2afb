// For scripts/bench-clip-times: a stand-in game window, named as Wine names it and full screen,
// that shows its game clock as a row of black and white cells (the game time in hundredths of a
// second, 18 bits, most significant first), repainted continuously, so that any decoded picture
// of a recording tells the game time it shows. The game time is (real-time clock - T0) x RATE
// (default 1; below 1 for a game whose clock falls behind real time, as a starved game's does).
// Prints "up" once mapped, closes its window after SECONDS.
// Usage: clock_game T0 SECONDS [RATE]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "activate_window.h"

enum { kBits = 18, kCell = 96, kStep = 104, kLeft = 24, kTop = 400 };

static double real_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return fprintf(stderr, "usage: clock_game T0 SECONDS [RATE]\n"), 2;
    const double t0 = atof(argv[1]);
    const double seconds = atof(argv[2]);
    const double rate = argc == 4 ? atof(argv[3]) : 1.0;
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "no display\n"), 1;
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, 0x203040);
    XStoreName(d, w, "League of Legends (TM) Client");
    XClassHint hint = {(char*)"League of Legends.exe", (char*)"League of Legends.exe"};
    XSetClassHint(d, w, &hint);
    // Wine sets the pid of its own loader process, never the game's: the parent stands for it.
    const unsigned long pid = (unsigned long)getppid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char*)&pid, 1);
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)&full, 1);
    XMapWindow(d, w);
    XSync(d, False);
    usleep(300000);
    activate(d, w);
    printf("up\n");
    fflush(stdout);

    GC gc = XCreateGC(d, w, 0, NULL);
    const double end = real_now() + seconds;
    for (double now = real_now(); now < end; now = real_now()) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        const double game = (now - t0) * rate;
        const unsigned long code = game <= 0 ? 0 : (unsigned long)(game * 100.0 + 0.5);
        for (int i = 0; i < kBits; ++i) {
            const int on = (code >> (kBits - 1 - i)) & 1;
            XSetForeground(d, gc, on ? 0xffffff : 0x000000);
            XFillRectangle(d, w, gc, kLeft + i * kStep, kTop, kCell, kCell);
        }
        XFlush(d);
        usleep(10000);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return 0;
}

// For scripts/bench-desktop and scripts/bench-overlay-start: starts a program and tells, in seconds after its exec, when its first
// window was mapped and when that window first showed a picture that is not one flat colour.
// Also stands in for the game's window (named as Wine names it, painted one flat colour, 0x203040):
// 1280 x 720 in front or covered by another, or as the game shows itself, full screen (asking for
// _NET_WM_STATE_FULLSCREEN before it is mapped, as under Wine) or windowed at 1600 x 900.
// Usage: desktop_watch run PROGRAM ARGS...   prints "pid N", "mapped S", "painted S", then waits
//        for the program to end
//        desktop_watch game front|covered|fullscreen|windowed   keeps the window(s) up until
//        killed; prints "mapped T" (the real-time clock when the game window became viewable),
//        "up", then "rect X Y WIDTH HEIGHT" (the game's picture on the screen), then
//        "key press|release KEYSYM" for each key the game window is given, "button press N T" for
//        each click it is given, and "focus in|out T" and "take focus T" (a WM_TAKE_FOCUS, answered
//        by taking the focus, as Wine does) for each change of its focus (T: the real-time clock)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "activate_window.h"

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static double real_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static long card_property(Display* d, Window w, Atom name, Atom type, unsigned long* count, unsigned char** data) {
    Atom actual;
    int format;
    unsigned long after;
    *data = NULL;
    if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &format, count, &after, data) != Success ||
        !*data || format != 32) {
        if (*data) XFree(*data);
        *data = NULL;
        *count = 0;
        return 0;
    }
    return 1;
}

// The viewable managed window of the process, or 0.
static Window window_of(Display* d, pid_t pid) {
    const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    unsigned long count = 0;
    unsigned char* data = NULL;
    Window found = 0;
    if (!card_property(d, DefaultRootWindow(d), list, XA_WINDOW, &count, &data)) return 0;
    for (unsigned long i = 0; i < count && !found; ++i) {
        const Window w = ((unsigned long*)data)[i];
        unsigned long n = 0;
        unsigned char* p = NULL;
        if (card_property(d, w, wm_pid, XA_CARDINAL, &n, &p) && n == 1 && (pid_t)((unsigned long*)p)[0] == pid) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) found = w;
        }
        if (p) XFree(p);
    }
    XFree(data);
    return found;
}

static int shows_a_picture(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
    XImage* image = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long first = XGetPixel(image, 0, 0);
    int varied = 0;
    for (int y = 0; y < a.height && !varied; y += 2)
        for (int x = 0; x < a.width && !varied; x += 2) varied = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return varied;
}

static int run(char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "no display\n"), 1;
    XSetErrorHandler(ignore_errors);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    printf("pid %d\n", (int)pid);
    fflush(stdout);
    Window w = 0;
    int painted = 0;
    while (!painted && now() - start < 120) {
        if (waitpid(pid, NULL, WNOHANG) == pid) return fprintf(stderr, "the program ended\n"), 1;
        if (!w) {
            w = window_of(d, pid);
            if (w) printf("mapped %.3f\n", now() - start), fflush(stdout);
        } else if (shows_a_picture(d, w)) {
            printf("painted %.3f\n", now() - start);
            fflush(stdout);
            painted = 1;
        }
        if (!painted) usleep(10000);
    }
    XCloseDisplay(d);
    int status = 0;
    waitpid(pid, &status, 0);
    return 0;
}

static Window named_window(Display* d, const char* title, const char* class_name, unsigned long colour, int width,
                           int height, int fullscreen) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, (unsigned)width, (unsigned)height, 0, 0, colour);
    XStoreName(d, w, title);
    XClassHint hint = {(char*)class_name, (char*)class_name};
    XSetClassHint(d, w, &hint);
    // Placed where asked, not where the window manager finds room: "covered" must cover the game
    // (openbox put the second window beside the first, leaving the game on screen and the
    // overlay shown).
    XSizeHints size = {0};
    size.flags = USPosition | USSize;
    size.width = width;
    size.height = height;
    XSetWMNormalHints(d, w, &size);
    if (fullscreen) {
        const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        (unsigned char*)&full, 1);
    }
    // Wine's windows take the focus (input hint) and ask to be told when it is offered.
    XWMHints* hints = XAllocWMHints();
    hints->flags = InputHint;
    hints->input = True;
    XSetWMHints(d, w, hints);
    XFree(hints);
    Atom protocols[] = {XInternAtom(d, "WM_DELETE_WINDOW", False), XInternAtom(d, "WM_TAKE_FOCUS", False)};
    XSetWMProtocols(d, w, protocols, 2);
    XSelectInput(d, w, KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(d, w);
    return w;
}

// Waits (up to 5 s) until the window has the size asked, the window manager done with it.
static void wait_placed(Display* d, Window w, int width, int height) {
    XWindowAttributes a;
    for (const double end = now() + 5; now() < end; usleep(20000)) {
        if (XGetWindowAttributes(d, w, &a) && a.width == width && a.height == height) break;
    }
}

static volatile sig_atomic_t stop = 0;
static void on_signal(int s) {
    (void)s;
    stop = 1;
}

static int game(const char* how) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "no display\n"), 1;
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    const int screen = DefaultScreen(d);
    const int fullscreen = strcmp(how, "fullscreen") == 0;
    const int width = fullscreen ? DisplayWidth(d, screen) : strcmp(how, "windowed") == 0 ? 1600 : 1280;
    const int height = fullscreen ? DisplayHeight(d, screen) : strcmp(how, "windowed") == 0 ? 900 : 720;
    Window game = named_window(d, "League of Legends (TM) Client", "League of Legends.exe", 0x203040, width, height,
                               fullscreen);
    XSync(d, False);
    XWindowAttributes a;
    for (const double end = now() + 5; now() < end; usleep(5000)) {
        if (XGetWindowAttributes(d, game, &a) && a.map_state == IsViewable) break;
    }
    struct timespec real;
    clock_gettime(CLOCK_REALTIME, &real);
    printf("mapped %.3f\n", real.tv_sec + real.tv_nsec / 1e9);
    fflush(stdout);
    usleep(300000);
    activate(d, game);
    wait_placed(d, game, width, height);
    if (strcmp(how, "covered") == 0) {
        usleep(300000);
        Window cover = named_window(d, "Navigateur", "navigateur", 0x808080, 1280, 720, 0);
        XSync(d, False);
        usleep(300000);
        activate(d, cover);
    }
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, game, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    printf("up\nrect %d %d %d %d\n", x, y, width, height);
    fflush(stdout);
    const Atom take_focus = XInternAtom(d, "WM_TAKE_FOCUS", False);
    while (!stop) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
                printf("key %s %s\n", e.type == KeyPress ? "press" : "release", name ? name : "?");
                fflush(stdout);
            } else if (e.type == ButtonPress) {
                printf("button press %u %.3f\n", e.xbutton.button, real_now());
                fflush(stdout);
            } else if (e.type == FocusIn || e.type == FocusOut) {
                // Pointer and grab notices are no change of the game's focus.
                if (e.xany.window != game || e.xfocus.detail == NotifyPointer || e.xfocus.mode != NotifyNormal) continue;
                printf("focus %s %.3f\n", e.type == FocusIn ? "in" : "out", real_now());
                fflush(stdout);
            } else if (e.type == ClientMessage && (Atom)e.xclient.data.l[0] == take_focus) {
                printf("take focus %.3f\n", real_now());
                fflush(stdout);
                XSetInputFocus(d, game, RevertToParent, (Time)e.xclient.data.l[1]);
            }
        }
        usleep(50000);
    }
    XCloseDisplay(d);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "run") == 0) return run(argv + 2);
    if (argc == 3 && strcmp(argv[1], "game") == 0) return game(argv[2]);
    fprintf(stderr, "usage: desktop_watch run PROGRAM ARGS... | game front|covered|fullscreen|windowed\n");
    return 2;
}

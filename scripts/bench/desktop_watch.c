// For scripts/bench-desktop: starts a program and tells, in seconds after its exec, when its first
// window was mapped and when that window first showed a picture that is not one flat colour.
// Also stands in for the game's window (named as Wine names it), in front or covered by another.
// Usage: desktop_watch run PROGRAM ARGS...   prints "pid N", "mapped S", "painted S", then waits
//        for the program to end
//        desktop_watch game front|covered     keeps the window(s) up until killed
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

static Window named_window(Display* d, const char* title, const char* class_name, unsigned long colour) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1280, 720, 0, 0, colour);
    XStoreName(d, w, title);
    XClassHint hint = {(char*)class_name, (char*)class_name};
    XSetClassHint(d, w, &hint);
    // Placed where asked, not where the window manager finds room: "covered" must cover the game
    // (openbox put the second window beside the first, leaving the game on screen and the
    // overlay shown).
    XSizeHints size = {0};
    size.flags = USPosition | USSize;
    size.width = 1280;
    size.height = 720;
    XSetWMNormalHints(d, w, &size);
    XMapWindow(d, w);
    return w;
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
    Window game = named_window(d, "League of Legends (TM) Client", "League of Legends.exe", 0x203040);
    XSync(d, False);
    usleep(300000);
    activate(d, game);
    if (strcmp(how, "covered") == 0) {
        usleep(300000);
        Window cover = named_window(d, "Navigateur", "navigateur", 0x808080);
        XSync(d, False);
        usleep(300000);
        activate(d, cover);
    }
    printf("up\n");
    fflush(stdout);
    while (!stop) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        usleep(50000);
    }
    XCloseDisplay(d);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "run") == 0) return run(argv + 2);
    if (argc == 3 && strcmp(argv[1], "game") == 0) return game(argv[2]);
    fprintf(stderr, "usage: desktop_watch run PROGRAM ARGS... | game front|covered\n");
    return 2;
}

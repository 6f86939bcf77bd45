// A small X client the process tests use to act on the game's window from outside,
// as a user, a window manager or a logout would:
//   xwin_tool wait-drawn NAME      waits until the window called NAME shows a drawn frame; prints its id
//   xwin_tool click ID X Y         clicks at (X, Y) and waits until the window's picture changes
//   xwin_tool close ID             asks the window to close, as its close button in a window manager does
//   xwin_tool destroy ID           destroys the window from outside (the game then gets BadWindow errors)
//   xwin_tool kill ID              closes the game's connection to the server, as xkill does
// Every wait is bounded (10 s); exit status 0 on success, 1 otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;
constexpr auto LIMIT = std::chrono::seconds(10);

std::optional<Window> find_named(Display* dpy, Window parent, const std::string& name) {
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, parent, &root_return, &parent_return, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(dpy, children[i], &title) && title) {
            if (name == title) found = children[i];
            XFree(title);
        }
        if (!found) found = find_named(dpy, children[i], name);
    }
    if (children) XFree(children);
    return found;
}

// A checksum of the window's picture, or nothing while it cannot be read or is one flat colour.
std::optional<unsigned long long> picture(Display* dpy, Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
    XImage* image = XGetImage(dpy, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    unsigned long long sum = 1469598103934665603ull;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool flat = true;
    for (int y = 0; y < attrs.height; y += 3)
        for (int x = 0; x < attrs.width; x += 3) {
            const unsigned long p = XGetPixel(image, x, y);
            flat = flat && p == first;
            sum = (sum ^ p) * 1099511628211ull;
        }
    XDestroyImage(image);
    if (flat) return std::nullopt;
    return sum;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

void send_button(Display* dpy, Window w, int type, int x, int y) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    if (type == MotionNotify) {
        ev.xmotion =
            XMotionEvent{MotionNotify, 0,   True, dpy, w, DefaultRootWindow(dpy), None, CurrentTime, x, y, x, y, 0,
                         NotifyNormal, True};
        XSendEvent(dpy, w, True, PointerMotionMask, &ev);
        return;
    }
    ev.xbutton = XButtonEvent{type,
                              0,
                              True,
                              dpy,
                              w,
                              DefaultRootWindow(dpy),
                              None,
                              CurrentTime,
                              x,
                              y,
                              x,
                              y,
                              type == ButtonRelease ? Button1Mask : 0u,
                              Button1,
                              True};
    XSendEvent(dpy, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
}

int act(Display* dpy, int argc, char** argv) {
    const std::string command = argv[1];
    const auto deadline = Steady::now() + LIMIT;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };

    if (command == "wait-drawn") {
        while (Steady::now() < deadline) {
            if (const auto w = find_named(dpy, DefaultRootWindow(dpy), argv[2]))
                if (picture(dpy, *w)) {
                    std::printf("%lu\n", *w);
                    return 0;
                }
            pause();
        }
        std::fprintf(stderr, "xwin_tool: no drawn window named %s\n", argv[2]);
        return 1;
    }
    const Window w = std::strtoul(argv[2], nullptr, 10);
    if (command == "click" && argc == 5) {
        const int x = int(std::strtol(argv[3], nullptr, 10)), y = int(std::strtol(argv[4], nullptr, 10));
        const auto before = picture(dpy, w);
        send_button(dpy, w, MotionNotify, x, y);
        send_button(dpy, w, ButtonPress, x, y);
        send_button(dpy, w, ButtonRelease, x, y);
        XFlush(dpy);
        while (Steady::now() < deadline) {
            const auto now = picture(dpy, w);
            if (now && now != before) return 0;
            pause();
        }
        std::fprintf(stderr, "xwin_tool: the click changed nothing\n");
        return 1;
    }
    if (command == "close") {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &ev);
        XSync(dpy, False);
        return 0;
    }
    if (command == "destroy") {
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
        return 0;
    }
    if (command == "kill") {
        XKillClient(dpy, w);
        XSync(dpy, False);
        return 0;
    }
    std::fprintf(stderr, "xwin_tool: unknown command %s\n", command.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xwin_tool wait-drawn NAME | click ID X Y | close ID | destroy ID | kill ID\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "xwin_tool: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const int status = act(dpy, argc, argv);
    XCloseDisplay(dpy);
    return status;
}

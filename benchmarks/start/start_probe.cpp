// Starts a program on an X display and reports, from outside, when its first window was mapped,
// when it first showed something other than black, when it last changed before settling, and the
// program's proportional memory at that moment. Plain Xlib: the probe must not carry the costs it
// measures.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A frame: its pixels, for comparing with the next.
struct Frame {
    std::string pixels;
    bool allBlack = true;
};

// False when the window is not viewable or its image cannot be read; the frame then keeps its
// former content.
bool grab(Display* display, Window window, Frame& frame)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
        return false;
    }
    XImage* image
        = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    const size_t size = size_t(image->bytes_per_line) * size_t(image->height);
    // Copies whole rows, padding included, since the image is freed below.
    frame.pixels.assign(image->data, size);
    frame.allBlack = true;
    // Samples every fourth pixel both ways and stops at the first that is not black: a black 1280
    // x 800 window costs 320 * 200 = 64,000 reads.
    for (int y = 0; y < image->height && frame.allBlack; y += 4) {
        for (int x = 0; x < image->width; x += 4) {
            // The mask leaves out the top byte, which may hold alpha or padding.
            if ((XGetPixel(image, x, y) & 0xffffff) != 0) {
                frame.allBlack = false;
                break;
            }
        }
    }
    XDestroyImage(image);
    return true;
}

// Pixels (4-byte units) that differ; a text caret's blink changes a few dozen.
size_t changedPixels(const Frame& a, const Frame& b)
{
    if (a.pixels.size() != b.pixels.size()) {
        // Frames of different size cannot be compared byte by byte; the largest value makes a
        // resize pass any threshold.
        return SIZE_MAX;
    }
    size_t changed = 0;
    for (size_t i = 0; i + 4 <= a.pixels.size(); i += 4) {
        if (std::memcmp(a.pixels.data() + i, b.pixels.data() + i, 4) != 0) {
            ++changed;
        }
    }
    return changed;
}

// Reads word by word; the exact match on "Pss:" passes over longer keys such as "Pss_Anon:".
// Returns -1 if the file cannot be read or has no such entry.
long pssKib(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = -1;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
    }
    return -1;
}

// Counts paths, not mappings: one library usually takes several lines in maps. engines tells
// whether a WebEngine, Quick or PDF library is among them.
int mappedLibraries(pid_t pid, bool& engines)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    std::string seen;
    int count = 0;
    engines = false;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos || line.find(".so") == std::string::npos) {
            continue;
        }
        const std::string path = line.substr(slash);
        // The newline closes each path, so "/a/libx.so" is not taken as seen because
        // "/a/libx.so.6" was.
        if (seen.find(path + '\n') != std::string::npos) {
            continue;
        }
        seen += path + '\n';
        ++count;
        if (path.find("libQt6WebEngineCore") != std::string::npos || path.find("libQt6Quick") != std::string::npos
            || path.find("libQt6Pdf") != std::string::npos) {
            engines = true;
        }
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: start_probe PROGRAM [ARG...]\n"
            "prints: mapped_ms first_frame_ms drawn_ms pss_kib libraries engines\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "start_probe: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    // Asked for before the fork, and pushed to the server by XSync, so that even a very quick
    // window's MapNotify is not missed.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    // Taken before the fork, so process creation and program loading count.
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }

    // The first mapped top-level window that is not an override-redirect pop-up.
    Window window = 0;
    double mapped = -1;
    while (window == 0) {
        if (msSince(start) > 20000) {
            std::fprintf(stderr, "start_probe: no window within 20 s\n");
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Later windows are ignored: the first one, such as a splash window, is the one
            // measured.
            if (event.type == MapNotify && !event.xmap.override_redirect && window == 0) {
                window = event.xmap.window;
                mapped = msSince(start);
            }
        }
        if (window == 0) {
            // The short sleep limits how late the mapping is noticed without keeping a core busy.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Frames until nothing but a caret has changed for the settle time.
    constexpr double settle = 600;
    constexpr size_t caretPixels = 400;
    Frame last;
    Frame next;
    double firstFrame = -1;
    double drawn = -1;
    bool haveLast = false;
    // The 20 s run from the start of the program, not from the mapping of its window.
    while (msSince(start) < 20000) {
        if (!grab(display, window, next)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const double now = msSince(start);
        if (firstFrame < 0 && !next.allBlack) {
            firstFrame = now;
        }
        // last is replaced only by a change that counts, so small changes are measured against the
        // same frame and a slow drift counts once it passes 400 pixels in total.
        if (!next.allBlack && (!haveLast || changedPixels(last, next) > caretPixels)) {
            drawn = now;
            std::swap(last, next);
            haveLast = true;
        } else if (haveLast && now - drawn > settle) {
            // drawn keeps the time of the last change, without the waiting: a change at 850 ms
            // ends the loop after 1,450 ms, and 850 is reported.
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool engines = false;
    // Memory and libraries are read while the child still runs; its /proc entries lose this
    // content once it ends.
    const long pss = pssKib(child);
    const int libraries = mappedLibraries(child, engines);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    std::printf("%.1f %.1f %.1f %ld %d %d\n", mapped, firstFrame, drawn, pss, libraries, engines ? 1 : 0);
    // Fails if the window never showed anything but black; the times not reached are printed as
    // -1.
    return drawn < 0 ? 1 : 0;
}

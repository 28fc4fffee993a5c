// The SDL2 window of the machine: what a program's main() hands its entry routine to (programs go
// through street_run, host/street_run.h, which fills these options from the command line).
#pragma once
#include <string>

// How the window presents its picture.
enum class SdlRenderer {
    auto_,     // GL where a GPU draws it; the window's own surface and our scaler where it is drawn in software
    gl,        // always SDL's renderer (GL where there is one), as a GPU would be used
    software,  // always the window's own surface and our scaler
};
// fit: the largest 4:3 picture; integer: every display pixel the same whole number of window pixels
// across and down, the factors nearest to 4:3 (window_picture_rect_integer).
enum class SdlScale { fit, integer };

struct SdlOptions {
    SdlRenderer renderer = SdlRenderer::auto_;
    SdlScale scale = SdlScale::fit;
    bool fullscreen = false;         // start in full screen (desktop size)
    int window_w = 0;                // the window's size at the start; 0: the default size
    int window_h = 0;
    // Plays the machine's sound on the system's audio device. Without a device (a server, Xvfb without
    // a sound server) there is silence and no message; a device that goes away leaves silence too.
    bool sound = true;
    std::string shot_folder;         // where F12 saves; empty: the current folder
    // Asked once a host frame when given: the number of a signal that asks the program to end, or 0.
    // A nonzero answer ends the program as closing the window does (an Esc, the same grace), and SDL's
    // own signal handlers are left out.
    int (*interrupt)() = nullptr;
    // Called before the window prints a line of its own (a terminal's unfinished line is ended first).
    void (*message_begin)() = nullptr;
};

// The window's smallest size: the fit picture is then never below 320x240; the integer picture is at
// least 2x2 output pixels a display pixel (640x400), since its 1x1 would be 320x200. (Here, without
// SDL, for the host's check of --window.)
void window_min_size(SdlScale scale, int* w, int* h);

// Opens a window titled `title` on the calling (main) thread, resets the machine with the real clock,
// attaches the mouse when the system has a pointing device, starts `entry` on the program thread and runs
// the window until the program has ended. Returns the program's exit status, or 1 (after one line on
// stderr) when no window can be opened. Without SDL_VIDEODRIVER naming a driver, a video driver that
// shows nothing (off-screen, dummy) is no window: the line names the cause and the headless way to
// run. When the X display goes away under a running program, the program gets an Esc and its own
// shut-down, then the process ends with one line ("display lost") and status 1. Call it once per
// process.
int sdl_frontend_main(const char* title, void (*entry)(), const SdlOptions& options = {});

// The SDL2 window of the machine: what a program's main() hands its entry routine to.
#pragma once

// How the window presents its picture.
enum class SdlRenderer {
    auto_,     // GL where a GPU draws it; the window's own surface and our scaler where it is drawn in software
    gl,        // always SDL's renderer (GL where there is one), as a GPU would be used
    software,  // always the window's own surface and our scaler
};

// The window's choices, filled from the program's command line by the host before the window opens.
struct SdlOptions {
    SdlRenderer renderer = SdlRenderer::auto_;
};

// Opens a window titled `title` on the calling (main) thread, resets the machine with the real clock,
// attaches the mouse when the system has a pointing device, starts `entry` on the program thread and runs
// the window until the program has ended. Returns the program's exit status, or 1 (after one line on
// stderr) when no window can be opened. Call it once per process.
int sdl_frontend_main(const char* title, void (*entry)(), const SdlOptions& options = {});

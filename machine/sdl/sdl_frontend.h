// The SDL2 window of the machine: what a program's main() hands its entry routine to.
#pragma once

// Opens a window titled `title` on the calling (main) thread, resets the machine with the real clock,
// attaches the mouse when the system has a pointing device, starts `entry` on the program thread and runs
// the window until the program has ended. Returns the program's exit status, or 1 (after one line on
// stderr) when no window can be opened. Call it once per process.
int sdl_frontend_main(const char* title, void (*entry)());

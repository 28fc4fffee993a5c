// The one entry point of a program written on the system.
//
//     #include "host/street_run.h"
//     void my_entry();                       // graphics mode, frame loop, back to text mode
//     int main(int argc, char** argv) { return street_run(argc, argv, "myprog", my_entry); }
//
// street_run reads the host's options from the command line (`myprog --help` lists them; the entry
// routine itself takes no arguments and reads no settings), then runs `entry` on the machine:
//
// - in a window (SDL2): keys, mouse, full screen (Alt+Enter, F11), screenshots (F12), with
//   --data DIR, --library FILE, --password-file FILE, --fullscreen, --window WxH, --scale fit|integer
//   and --renderer auto|gl|software;
// - or headless with virtual time, the same script as `streetkit record`, when --record FILE is given:
//   `myprog --record out.png --frames N [--ticks T] [--keys F1,F2,...] [--mouse X,Y]`, where FILE ends in
//   .png (frame N), .gif (frames 1..N) or .raw (frame N's 64000 display bytes, then 768 DAC bytes).
//
// Before the program starts, the current folder becomes the data folder (--data), so the program opens
// its files by plain names; with --library, the system's asset loaders read them as entries of that data
// library (password from STREET_PASSWORD or --password-file, never from the command line).
//
// SIGINT, SIGTERM and SIGHUP end the program through its own shut-down, as Esc or closing the window
// do; street_run then returns 128 + the signal's number.
//
// Returns the process's exit status: the program's own (0 when entry returned, else what it gave
// system_exit); 0 after --help or --version; 2 after a bad option (one line naming it, then the usage,
// on stderr); 1 when the program cannot be started (no display, no data folder, an unreadable password
// file, a recording that failed: one line on stderr); 1 when the display went away while it ran.
// Call it once per process, from main.
#pragma once

int street_run(int argc, char** argv, const char* name, void (*entry)());

// A counter of the program's own (its animation steps, say) that a page samples at every animation
// frame, with the frame's time, for measurements in the browser. The window and a recording do not
// read it.
void street_run_probe_set(double (*probe)());

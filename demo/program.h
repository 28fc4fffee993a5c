// Start-up, frame and shut-down steps that the three entry routines share.
#pragma once
#include "demo/scene.h"

// Graphics mode, scene and scroll. When the scene cannot be built: back to text mode, one line
// "<name>: <file>: <what is wrong>" on stderr, everything released, and the program ends with status 1.
void program_begin(Program program, const char* name);
// Runner at its place, then the shadow table and the translucency table (from "trans.dat", or
// built on the display, with its progress text, and written there).
void program_scene_finish();
// ticks = 0, then the 60 Hz tick.
void program_timer_begin();
void program_timer_end();
// One pass of a timer-paced program up to the copy: composes and shows a frame when at least
// two ticks are pending.
void program_timed_pass();
// The frame's composition in the off-screen block (the drawing surface during it).
void program_compose();

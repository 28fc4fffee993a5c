#pragma once

// The program's entry routine: what street_run starts, in a window or headless.
void myprog();

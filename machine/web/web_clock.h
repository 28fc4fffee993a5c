// The browser's clock for the machine: one thread, paced by the page's time (machine/clock.h).
#pragma once
#include "machine/clock.h"

// - Timer interrupts are delivered at the program's machine calls (port reads and writes, interrupt
//   services, the sti that lets the flag go): as many as channel 0's count says have come due since the
//   last one, against absolute deadlines.
// - The retrace starts at each of the page's animation frames (machine_retrace_begin from the page); port
//   0x3DA's bit 3 is set for the blanking time after it. A polling loop that finds the bit as it was a
//   moment ago sleeps until it changes: until the next animation frame, or the blanking's end.
// - The key-waiting test with an empty buffer yields to the browser as briefly as it allows; the page's
//   keys, mouse and animation frames come in then.
// - A character read of an empty buffer waits for a key the same way, yielding until the page gives one.
const ClockDriver& clock_browser();

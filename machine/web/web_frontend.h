// The machine in a web page: a canvas, the page's keys and mouse, and the browser's time. What a
// program's main() hands its entry routine to in the WebAssembly build (no SDL, one thread).
#pragma once

// Runs `entry` in the page. The page's address chooses the clock (machine/web/web_query.h): with
// "record", the virtual clock under the script, showing its frames and keeping the last one for the page;
// else real time, paced by the browser. Shows the program's end and its status on the page, and returns
// the status. Call it once per page.
int web_frontend_main(const char* name, void (*entry)());

// A counter of the program's own (its animation steps, say) that the page samples at every animation
// frame, with the frame's time, into window.street.samples: for measurements in the browser.
void web_frontend_probe_set(double (*probe)());

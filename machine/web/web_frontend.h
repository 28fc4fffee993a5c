// The machine in a web page: a canvas, the page's keys and mouse, and the browser's time, in the
// WebAssembly build (no SDL, one thread). What runs a program in it is the host's street_run
// (host/web_street_run.cpp), which reads the page's address and runs a recording or a real-time run.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// Starts the page's run: the query part of its address (a script may list many keys, so it is as long
// as it is).
std::string web_frontend_begin();
// A line for the page's status (an address it could not read, say).
void web_frontend_message(const std::string& text);

// Real time, paced by the browser: resets the machine with the browser's clock, then `layers_reset`
// (the layers above the machine, when given), attaches the page's mouse and runs entry. Its status.
int web_frontend_run(void (*entry)(), void (*layers_reset)());

// A recording on the virtual clock shows its frames on the canvas as they come, and hands the page
// its turn now and then (at each key test, `web_frontend_record_pass`), so that they are seen and the
// page stays alive; its last frame (display bytes, then the DAC) is kept for whoever asks the page.
// The page is told first that it records frames 1..frames, so that it does not offer its keys and mouse.
void web_frontend_record_begin(int frames);
void web_frontend_present(const uint8_t* pixels, const uint8_t* dac);
void web_frontend_record_pass();
void web_frontend_record_done(std::span<const uint8_t> display, std::span<const uint8_t> dac);
// A recording's sound: the WAV's bytes, kept for whoever asks the page (window.street.audio).
void web_frontend_record_audio(std::span<const uint8_t> wav);

// Shows the program's end and its status on the page. Call it once per page, last.
void web_frontend_end(int status);

// A counter of the program's own (its animation steps, say) that the page samples at every animation
// frame, with the frame's time, into window.street.samples: for measurements in the browser.
void web_frontend_probe_set(double (*probe)());

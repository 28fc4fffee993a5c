// The page's side of the web front end (web_library.js): what the C++ side asks of the page.
#pragma once
#include <cstdint>

extern "C" {
// The query part of the page's address into buf (NUL-terminated, cut to capacity); its length.
int web_page_query(char* buf, int capacity);
// Shows a 320x200 picture of RGBA bytes on the canvas.
void web_page_present(const uint8_t* rgba);
// A recording of frames 1..frames begins: the page's keys and mouse do not reach it.
void web_page_record_begin(int frames);
// The last frame of a recording (64000 display bytes, then 768 DAC bytes), kept for whoever asks the page.
void web_page_record_done(const uint8_t* bytes, int size);
// A recording's sound as a WAV file's bytes, kept for whoever asks the page.
void web_page_record_audio(const uint8_t* bytes, int size);
// The program has ended: the page shows it with its status.
void web_page_end(int status);
// A line for the page's status (an address it could not read, say).
void web_page_message(const char* text);
// The page's clock in milliseconds (performance.now()).
double web_page_now();
// Sleeps until the page's next animation frame has started (Asyncify).
void web_page_frame_wait();
// Yields to the browser for its events and timers, and comes back as soon as it may (Asyncify).
void web_page_yield();
// Yields to the browser for about `ms` milliseconds (Asyncify).
void web_page_sleep(double ms);
// The newest value of the program's counter (web_frontend_probe_set), at the animation frame's time.
void web_page_probe(double value);
}

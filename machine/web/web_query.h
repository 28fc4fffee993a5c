// What a page's address asks of the program: a recording on the virtual clock, with the same script as
// `streetkit record` takes, or (without "record") a run in real time.
//   page.html?record&frames=200&ticks=2&keys=60,90,120&mouse=250,190
#pragma once
#include <string>

#include "machine/headless/headless.h"

struct WebQuery {
    bool record = false;     // the virtual clock with the script below; else real time
    HeadlessScript script;   // frames, ticks, keys (a space at each listed frame), mouse
};

// Reads the query part of a page address (with or without its leading '?'). Values as `streetkit
// record` takes them: frames >= 1, ticks 1..8, keys frames from 1 to frames, mouse X,Y on the screen.
// false with one line in `error` that names the parameter. Parameters other than these are left alone
// (the page may carry its own).
[[nodiscard]] bool web_query_parse(const std::string& query, WebQuery& out, std::string& error);

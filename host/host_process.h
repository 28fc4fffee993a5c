// The process around a program or tool: the one owner of its signals (files/ removes its temporaries
// when asked here), and the terminal's last line.
#pragma once

// SIGINT, SIGTERM and SIGHUP end the process with status 128 + the signal, its temporaries removed: at
// once, unless a front end heeds them (host_signals_heeded); then the first one's number is kept for
// host_signal_caught, the program is asked to end through its own shut-down, and a second one ends the
// process at once.
void host_signals_install();
// Whether a front end asks host_signal_caught now (while the window or a recording runs the program).
void host_signals_heeded(bool heeded);
// The first of those signals that came, or 0.
int host_signal_caught();
// For command-line tools: from now on SIGINT, SIGTERM and SIGHUP remove the live temporaries of
// unfinished outputs and end the process with status 128 + the signal, as the shell reports a kill.
// host_signals_install replaces it for a tool that ends through a program's own shut-down.
void host_signals_exit_on_signal();

// When standard output is a terminal, follows what is written to it (through stdio), so that
// host_terminal_line_end can tell whether the last output ended a line.
void host_terminal_begin();
// Writes a line end to standard output when it is a terminal and the last output did not end a line
// ("Incorrect password" has none), so that the shell's prompt starts on a line of its own. Also run
// at exit.
void host_terminal_line_end();

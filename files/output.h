// Output files that appear whole, or not at all.
//
// An output is written under a temporary name in the folder of the file it becomes, and renamed onto it
// once complete, so a reader never sees half a file and a failed run leaves the old one as it was. What
// the name stands for decides the rest:
//   absent or a regular file  a temporary beside it, renamed over it (a read-only file is refused)
//   a symlink                 the file at the end of its links is written that way; the links stay
//   a device, FIFO or socket  written in place, without a temporary (`pak2png x.pak /dev/stdout`);
//                             a FIFO is waited for until someone reads it, or a signal ends the wait
//   a directory               refused
// Temporaries are created with O_EXCL | O_NOFOLLOW under fresh names, so a symlink or file lying under
// such a name is never followed or shared. Live temporaries are listed, so that SIGINT, SIGTERM and
// SIGHUP remove them before the process ends (see output_signals_*), and so does exit() from any thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

enum class OutputOpen {
    stream,   // output_begin opens `file` for the caller's writes
    by_name,  // the caller's own saver opens output_name() itself
};

struct Output {
    std::string path;      // as the caller named it, for messages
    std::string target;    // the file that gets the bytes: path, or the end of its symlinks
    std::string temp;      // the temporary beside target; empty for a direct output
    FILE* file = nullptr;  // OutputOpen::stream: open for writing until output_close
    bool direct = false;   // a device, FIFO or socket: written in place, nothing to rename
    bool no_replace = false;  // the commit fails rather than replace a file that has appeared
    bool done = false;     // committed or abandoned
    int hold = -1;         // a direct output's descriptor, kept open until the commit
    char* live = nullptr;  // the temporary's entry in the list the signal catcher removes
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // abandons what was not committed
};

// Sets out up for `path`; false with a message naming the path when it cannot be written.
// With no_replace, an existing file of that name is refused, and one that appears before the commit too.
[[nodiscard]] bool output_begin(Output& out, const std::string& path, OutputOpen open, std::string& error,
                                bool no_replace = false);
// Where a saver of OutputOpen::by_name writes: the temporary, or the target itself when direct.
const std::string& output_name(const Output& out);
// Closes out.file (when open), checking that every write reached the file.
[[nodiscard]] bool output_close(Output& out, std::string& error);
// Closes, then renames the temporary into place.
[[nodiscard]] bool output_commit(Output& out, std::string& error);
// Several outputs of one command go in together: every one is closed and checked before the first
// rename, so a failure of any leaves every existing file as it was.
[[nodiscard]] bool output_commit_all(std::span<Output* const> outs, std::string& error);
// Closes and removes the temporary; nothing of the output is left. Safe to call twice.
void output_abandon(Output& out);
// begin (stream), write, commit.
[[nodiscard]] bool output_write(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// --- signals ------------------------------------------------------------------------------------------
// The process's signals are the host's (host/host_process.h): programs and tools install their handling
// there, and it asks this module to remove the temporaries. Below every other module, this one only
// looks after a process that has no handling of its own: while a temporary exists, SIGINT, SIGTERM and
// SIGHUP whose action is the default one are caught, the catcher removes every live temporary and ends
// the process by the same signal. A handler already in place is left as it is.
//
// Removes every live temporary. Async-signal-safe: for signal handlers and paths that end the process
// without unwinding. Waits for a create or rename under way on another thread to finish.
void output_signals_remove_temporaries();
// The same, then _exit(status), the list held so that no new temporary appears meanwhile.
// Async-signal-safe: for a signal handler that ends the process.
[[noreturn]] void output_temporaries_remove_and_exit(int status);

// The process around a program or tool, and the one owner of its signals.
#include "host/host_process.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "files/output.h"

static_assert(std::atomic<int>::is_always_lock_free);

namespace {

struct ProcessState {
    // Any thread may take the signal; a lock-free atomic is safe in a handler and seen by all.
    std::atomic<int> signal{0};
    // A front end asks host_signal_caught and ends the program through its own shut-down; before it
    // does (the options, the data folder, a password file that is a FIFO nobody writes) and after, a
    // signal ends the process at once.
    std::atomic<bool> heeded{false};
    FILE* terminal = nullptr;        // the stream that replaced stdout, or null
    bool wrote = false;              // anything went to the terminal through it
    char last = '\n';
};
ProcessState g_process;

void on_signal_exit(int number) { output_temporaries_remove_and_exit(128 + number); }

void on_signal(int number) {
    int first = 0;
    const bool is_first = g_process.signal.compare_exchange_strong(first, number);
    // A second one ends it at once too: a shut-down that does not come is not waited for.
    if (is_first && g_process.heeded.load()) return;
    output_temporaries_remove_and_exit(128 + number);
}

// Writes go straight to the terminal; only the last byte is remembered.
ssize_t terminal_write(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(1, data + done, size - done);
        if (n < 0) return done ? ssize_t(done) : -1;
        done += size_t(n);
    }
    if (size) {
        g_process.wrote = true;
        g_process.last = data[size - 1];
    }
    return ssize_t(size);
}

// `exclusive`: the three are held back while the handler runs (one that ends the process).
void handler_install(void (*handler)(int), int flags, bool exclusive) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    if (exclusive)
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = flags;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

}  // namespace

void host_signals_install() { handler_install(on_signal, SA_RESTART, false); }

void host_signals_heeded(bool heeded) { g_process.heeded.store(heeded); }

void host_signals_exit_on_signal() { handler_install(on_signal_exit, 0, true); }

int host_signal_caught() { return g_process.signal.load(); }

void host_terminal_begin() {
    if (g_process.terminal || !::isatty(1)) return;
    cookie_io_functions_t io{};
    io.write = terminal_write;
    FILE* f = fopencookie(nullptr, "w", io);
    if (!f) return;
    std::setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    std::fflush(stdout);
    g_process.terminal = f;
    stdout = f;
    std::atexit(host_terminal_line_end);
}

void host_terminal_line_end() {
    if (!g_process.terminal) return;
    std::fflush(g_process.terminal);
    if (g_process.wrote && g_process.last != '\n') {
        std::fputc('\n', g_process.terminal);
        std::fflush(g_process.terminal);
    }
}

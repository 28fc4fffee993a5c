// The program thread: a program's entry routine runs on a thread of its own (or on the caller's, for the
// virtual clock), and DOS's terminate unwinds it.
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "machine/machine_record.h"
#include "machine/thread_name.h"
#include "machine/units.h"

namespace {

struct ProgramExit {
    int status;
};

// The thread object is not state to reset: a program still running is detached, not replaced.
struct ProgramThread {
    std::thread thread;
    ~ProgramThread() {
        if (thread.joinable()) thread.detach();
    }
};
ProgramThread g_thread;
thread_local bool t_program = false;

ProgramState& program() { return g_machine.program; }

void run_entry(void (*entry)()) {
    t_program = true;
    int status = 0;
    try {
        entry();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    t_program = false;
    interrupts_program_ended();
    std::fflush(stdout);
    program().status.store(status);
    program().finished.store(true);
}

}  // namespace

bool program_thread_here() { return t_program; }

// A program still running cannot be stopped from outside; it is left to end on its own.
void program_settle() {
    if (!g_thread.thread.joinable()) return;
    if (program().finished.load())
        g_thread.thread.join();
    else
        g_thread.thread.detach();
}

void program_reset() { program() = ProgramState{}; }

[[noreturn]] void pc_exit(int status) {
    if (t_program) throw ProgramExit{status};
    std::fflush(stdout);
    std::fflush(stderr);
    // Inside a handler on one of the machine's own threads, the static destructors that std::exit
    // runs would join the very thread that runs the handler, or one that waits for its lock.
    if (interrupts_exit_in_machine_thread()) std::_Exit(status);
    std::exit(status);
}

void machine_program_start(void (*entry)()) {
    if (g_thread.thread.joinable()) g_thread.thread.join();
    program() = ProgramState{};
    g_thread.thread = std::thread(run_entry, entry);
    thread_name_set(g_thread.thread, "program");
}

int machine_program_run(void (*entry)()) {
    program().finished.store(false);
    run_entry(entry);
    return program().status.load();
}

bool machine_program_finished() { return program().finished.load(); }
int machine_program_status() { return program().status.load(); }
void machine_program_join() {
    if (g_thread.thread.joinable()) g_thread.thread.join();
}

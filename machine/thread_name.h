// The machine's threads carry names (program, pit, frame-log), so that a measurement of the process
// (bench/window-cpu's wake-ups by thread, top -H) tells them apart.
#pragma once
#include <thread>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#endif

// At most 15 characters. Nothing where the host has no thread names.
inline void thread_name_set([[maybe_unused]] std::thread& thread, [[maybe_unused]] const char* name) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    pthread_setname_np(thread.native_handle(), name);
#endif
}

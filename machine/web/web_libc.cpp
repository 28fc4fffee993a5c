// What the machine's threaded parts call and emscripten's C library lacks. The page has one thread: the
// real clock's PIT thread, which asks for a real-time priority, is never started there.
#include <pthread.h>
#include <sched.h>

#include <cerrno>

extern "C" int pthread_setschedparam(pthread_t, int, const sched_param*) { return ENOTSUP; }

// Output files that appear whole, and the removal of their temporaries on a signal.
//
// The live temporaries are a list that a signal catcher walks. A ticket lock guards it: whoever takes a
// ticket first blocks SIGINT, SIGTERM and SIGHUP on its own thread, so the catcher can never wait for its
// own thread, only for another thread's create or rename (one system call) to finish. Tickets are served
// in the order taken, so a thread that saves in a loop cannot keep exit() or the catcher out: each waits
// for the holder and those ahead of it at most, never for a holder that takes the lock again and again.
// A temporary is entered in the list in the same locked step that creates it, and leaves it in the step
// that renames or removes it, so a signal at any moment finds every temporary that exists. exit() and
// the catcher say so before they wait, so no new temporary is begun meanwhile.
#include "files/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int CAUGHT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int SYMLINK_HOPS_MAX = 40;  // as the kernel's own limit

struct OutputState {
    // The list's lock: tickets taken, and the one being served. Lock-free, so safe in a handler.
    std::atomic<uint32_t> next_ticket{0};
    std::atomic<uint32_t> serving{0};
    // Names of the temporaries that exist; guarded by the lock. Never destroyed: a thread still saving
    // while another runs exit() must not find it gone.
    std::vector<char*>& live = *new std::vector<char*>;
    bool caught[3] = {};             // our catcher replaced the default action of that signal
    uint64_t name_counter = 0;       // guarded by the lock
    uint64_t name_seed = 0;
    bool exit_hooked = false;        // guarded by the lock
    std::atomic<bool> exiting{false};  // exit() or the catcher has begun: no new temporary
};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
OutputState g_output;

sigset_t caught_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : CAUGHT_SIGNALS) sigaddset(&set, s);
    return set;
}

void list_lock(sigset_t& old) {
    const sigset_t set = caught_set();
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const uint32_t ticket = g_output.next_ticket.fetch_add(1, std::memory_order_relaxed);
    while (g_output.serving.load(std::memory_order_acquire) != ticket) sched_yield();
}

void list_unlock(const sigset_t& old) {
    g_output.serving.fetch_add(1, std::memory_order_release);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Unlinks every listed temporary; the list itself is left for the owners to clear. Locked by the caller.
void unlink_live() {
    for (char* name : g_output.live) unlink(name);
}

// exit() from any thread (a front end ending while the program thread is inside a save) does not unwind
// the other threads: their temporaries go here, and none may be made afterwards.
void at_exit() {
    g_output.exiting.store(true);
    sigset_t old;
    list_lock(old);
    unlink_live();
    list_unlock(old);
}

void catcher(int sig) {
    g_output.exiting.store(true);
    sigset_t old;
    list_lock(old);
    unlink_live();
    // The list stays locked: no new temporary may appear while the process ends.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Held back while this handler runs (it is blocked here); the default action ends the process once
    // the handler returns.
    raise(sig);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void catcher_install(int sig) {
    struct sigaction act{};
    act.sa_handler = catcher;
    act.sa_mask = caught_set();
    sigaction(sig, &act, nullptr);
}

// Locked by the caller. The catcher takes over only from the default action: a handler of the program's
// own, or an ignored signal, stays as it is.
void catcher_arm() {
    for (int i = 0; i < 3; ++i) {
        struct sigaction cur{};
        if (sigaction(CAUGHT_SIGNALS[i], nullptr, &cur) != 0) continue;
        if (!(cur.sa_flags & SA_SIGINFO) && cur.sa_handler == SIG_DFL) {
            catcher_install(CAUGHT_SIGNALS[i]);
            g_output.caught[i] = true;
        }
    }
}

void catcher_disarm() {
    for (int i = 0; i < 3; ++i) {
        if (!g_output.caught[i]) continue;
        g_output.caught[i] = false;
        struct sigaction cur{};
        if (sigaction(CAUGHT_SIGNALS[i], nullptr, &cur) != 0) continue;
        if (!(cur.sa_flags & SA_SIGINFO) && cur.sa_handler == catcher) {
            struct sigaction dfl{};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            sigaction(CAUGHT_SIGNALS[i], &dfl, nullptr);
        }
    }
}

void live_remove(char* name) {
    auto& live = g_output.live;
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == name) {
            live[i] = live.back();
            live.pop_back();
            break;
        }
    if (live.empty()) catcher_disarm();
}

std::string message(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// The file that writing to `path` reaches, and what it is now. A symlink to a file is followed to that
// file's real name (realpath, which also sees through /proc's links to open files); a dangling one is
// followed link by link to the name it would create. A device or FIFO is opened by the name given: the
// kernel follows what only it can (/dev/stdout on a pipe). false with errno set.
bool resolve(const std::string& path, std::string& target, struct stat& st, bool& exists) {
    struct stat link_st;
    if (lstat(path.c_str(), &link_st) != 0) {
        if (errno != ENOENT) return false;
        exists = false;
        target = path;
        return true;
    }
    if (!S_ISLNK(link_st.st_mode)) {
        st = link_st;
        exists = true;
        target = path;
        return true;
    }
    if (stat(path.c_str(), &st) == 0) {
        exists = true;
        if (!S_ISREG(st.st_mode)) {
            target = path;
            return true;
        }
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return false;
        target = real;
        std::free(real);
        return true;
    }
    if (errno != ENOENT) return false;
    // Dangling: the name at the end of the links is the file to create.
    std::string p = path;
    for (int hop = 0; hop <= SYMLINK_HOPS_MAX; ++hop) {
        if (lstat(p.c_str(), &link_st) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            target = p;
            return true;
        }
        if (!S_ISLNK(link_st.st_mode)) break;
        std::vector<char> link(size_t(link_st.st_size > 0 ? link_st.st_size : 255) + 2);
        const ssize_t n = readlink(p.c_str(), link.data(), link.size() - 1);
        if (n < 0) return false;
        const std::string to(link.data(), size_t(n));
        p = (!to.empty() && to[0] == '/') ? to : folder_of(p) + to;
    }
    errno = ELOOP;
    return false;
}

// Creates a temporary of a fresh name beside target and lists it, in one locked step.
int temp_create(Output& out, mode_t mode) {
    sigset_t old;
    list_lock(old);
    if (g_output.name_seed == 0) {
        std::random_device rd;
        g_output.name_seed = (uint64_t(rd()) << 32 | rd()) | 1;
    }
    if (!g_output.exit_hooked) g_output.exit_hooked = std::atexit(at_exit) == 0;
    int fd = -1;
    int err = g_output.exiting.load() ? ECANCELED : EEXIST;
    for (int attempt = 0; attempt < 64 && fd < 0 && err == EEXIST; ++attempt) {
        uint64_t x = g_output.name_seed + 0x9E3779B97F4A7C15ull * ++g_output.name_counter;
        x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp-%012llx", static_cast<unsigned long long>(x & 0xFFFFFFFFFFFFull));
        const std::string name = out.target + suffix;
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            err = errno;
            continue;
        }
        out.temp = name;
        out.live = strdup(name.c_str());
        if (!out.live) {
            unlink(name.c_str());
            close(fd);
            fd = -1;
            err = ENOMEM;
            break;
        }
        if (g_output.live.empty()) catcher_arm();
        g_output.live.push_back(out.live);
    }
    list_unlock(old);
    if (fd < 0) errno = err;
    return fd;
}

// Renames (or, with no_replace, links) the temporary into place and takes it off the list, in one step.
bool temp_rename(Output& out, int& err) {
    sigset_t old;
    list_lock(old);
    bool ok = false;
    if (out.no_replace) {
#ifdef RENAME_NOREPLACE
        ok = renameat2(AT_FDCWD, out.temp.c_str(), AT_FDCWD, out.target.c_str(), RENAME_NOREPLACE) == 0;
        if (!ok && (errno == EINVAL || errno == ENOSYS))  // a file system without it: link, then unlink
#endif
            ok = link(out.temp.c_str(), out.target.c_str()) == 0 && unlink(out.temp.c_str()) == 0;
    } else {
        ok = rename(out.temp.c_str(), out.target.c_str()) == 0;
    }
    err = errno;
    if (ok) {
        live_remove(out.live);
        std::free(out.live);
        out.live = nullptr;
    }
    list_unlock(old);
    return ok;
}

void temp_remove(Output& out) {
    if (!out.live) return;
    sigset_t old;
    list_lock(old);
    unlink(out.temp.c_str());
    live_remove(out.live);
    list_unlock(old);
    std::free(out.live);
    out.live = nullptr;
}

}  // namespace

Output::~Output() { output_abandon(*this); }

bool output_begin(Output& out, const std::string& path, OutputOpen open_mode, std::string& error, bool no_replace) {
    output_abandon(out);
    out.path = path;
    out.target.clear();
    out.temp.clear();
    out.direct = false;
    out.no_replace = no_replace;
    out.done = false;
    struct stat st{};
    bool exists = false;
    if (path.empty()) {
        error = "no output file named";
        return false;
    }
    if (!resolve(path, out.target, st, exists)) {
        error = message("cannot write", path, errno);
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, FIFO or socket takes the bytes as they come: there is nothing to rename.
        if (no_replace) {
            error = message("cannot write", path, EEXIST);
            errno = EEXIST;
            return false;
        }
        out.direct = true;
        // A FIFO's open waits for its reader, as cp's and cat's do, so it does not matter who opens first;
        // a signal ends the wait (the catcher, or EINTR under a handler that returns).
        const int fd = open(out.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = message("cannot write", path, errno);
            return false;
        }
        if (open_mode == OutputOpen::by_name) {
            // Held open while the saver writes through a descriptor of its own, so that a reader of a
            // FIFO sees the end only at the commit.
            out.hold = fd;
        } else if (!(out.file = fdopen(fd, "wb"))) {
            error = message("cannot write", path, errno);
            close(fd);
            return false;
        }
        return true;
    }
    if (exists && no_replace) {
        error = message("cannot write", path, EEXIST);
        errno = EEXIST;
        return false;
    }
    // A file that may not be written is not replaced either, also not by root.
    if (exists && ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, out.target.c_str(), W_OK, AT_EACCESS) != 0)) {
        error = "cannot replace " + path + ": it is read-only";
        return false;
    }
    const int fd = temp_create(out, exists ? (st.st_mode & 07777) : 0666);
    if (fd < 0) {
        error = message("cannot create a file beside", path, errno);
        return false;
    }
    // Created with the umask applied; a replaced file's own permissions are kept.
    if (exists) fchmod(fd, st.st_mode & 07777);
    if (open_mode == OutputOpen::by_name) {
        close(fd);
    } else if (!(out.file = fdopen(fd, "wb"))) {
        error = message("cannot write", path, errno);
        close(fd);
        temp_remove(out);
        return false;
    }
    return true;
}

const std::string& output_name(const Output& out) { return out.direct ? out.target : out.temp; }

bool output_close(Output& out, std::string& error) {
    if (out.hold >= 0) {
        close(out.hold);
        out.hold = -1;
    }
    if (!out.file) return true;
    FILE* f = out.file;
    out.file = nullptr;
    errno = 0;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) error = message("cannot write", out.path, err ? err : EIO);
    return ok;
}

bool output_commit_all(std::span<Output* const> outs, std::string& error) {
    for (Output* out : outs)
        if (!output_close(*out, error)) {
            const int err = errno;
            for (Output* o : outs) output_abandon(*o);
            errno = err;
            return false;
        }
    for (size_t i = 0; i < outs.size(); ++i) {
        Output& out = *outs[i];
        if (out.done) continue;
        int err = 0;
        if (!out.direct && !temp_rename(out, err)) {
            error = message("cannot write", out.path, err);
            // New files that went in before are taken out again; a replaced file cannot be given back,
            // which is why every check comes before the first rename.
            for (size_t j = 0; j < i; ++j)
                if (outs[j]->no_replace && !outs[j]->direct) unlink(outs[j]->target.c_str());
            for (Output* o : outs) output_abandon(*o);
            errno = err;
            return false;
        }
        out.done = true;
    }
    return true;
}

bool output_commit(Output& out, std::string& error) {
    Output* one[] = {&out};
    return output_commit_all(one, error);
}

void output_abandon(Output& out) {
    if (out.hold >= 0) {
        close(out.hold);
        out.hold = -1;
    }
    if (out.file) {
        std::fclose(out.file);
        out.file = nullptr;
    }
    temp_remove(out);
    out.done = true;
}

bool output_write(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    Output out;
    if (!output_begin(out, path, OutputOpen::stream, error)) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) {
        error = message("cannot write", path, errno ? errno : EIO);
        return false;
    }
    return output_commit(out, error);
}

void output_signals_remove_temporaries() {
    sigset_t old;
    list_lock(old);
    unlink_live();
    list_unlock(old);
}

void output_temporaries_remove_and_exit(int status) {
    g_output.exiting.store(true);
    sigset_t old;
    list_lock(old);
    unlink_live();
    // The list stays locked: no new temporary may appear while the process ends.
    _exit(status);
}

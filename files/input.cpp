// Opening inputs that may not be regular files.
#include "files/input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FILE* input_open_regular(const char* path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    // Without O_NONBLOCK a FIFO with no writer would hold open() until one came.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    // Directories pass as well as regular files. errno is set after close(), which may change it.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        close(fd);
        errno = ENXIO;
        return nullptr;
    }
    // Only the open had to be non-blocking; the stream handed out reads in the ordinary way.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    // When fdopen fails the descriptor is still ours to close; otherwise the stream owns it.
    if (!f) close(fd);
    return f;
}

Input::~Input() {
    if (fd >= 0) close(fd);
}

namespace {

// The name works only in this process and only while fd stays open, so the Input must outlive its
// use.
std::string name_of_fd(int fd, const std::string& fallback) {
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    struct stat a, b;
    // Only where the descriptor's name leads to the very same file; otherwise the path itself.
    if (stat(name.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return name;
    return fallback;
}

}  // namespace

// Expects an Input that holds no descriptor yet, as in.fd is simply assigned. Until then each
// failure closes its own descriptors.
bool input_open(Input& in, const std::string& path, std::string& error) {
    in.path = path;
    // A FIFO is waited for, as any reader of one does: its writer may come later.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        in.fd = fd;
        in.directory = S_ISDIR(st.st_mode);
        in.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
        in.name = S_ISDIR(st.st_mode) ? path : name_of_fd(fd, path);
        return true;
    }
    // A pipe, FIFO or device: read once, to its end, into a file in memory.
    const int mem = memfd_create("input", MFD_CLOEXEC);
    if (mem < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    uint64_t total = 0;
    static thread_local char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            close(mem);
            return false;
        }
        if (n == 0) break;
        // Tested before the chunk is stored, so the copy never exceeds the cap: exactly 67108864
        // bytes pass, one more fails.
        if (total + uint64_t(n) > INPUT_STREAM_CAP) {
            error = path + " is not a regular file and did not end within " +
                    std::to_string(INPUT_STREAM_CAP >> 20) + " MiB: give it as a file";
            close(fd);
            close(mem);
            return false;
        }
        // A write may take less than asked: if 40000 of 65536 bytes go in, the next pass offers
        // the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(mem, chunk + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = "cannot read " + path + ": out of memory for its " + std::to_string(total) + " bytes";
                close(fd);
                close(mem);
                return false;
            }
            done += w;
        }
        total += uint64_t(n);
    }
    close(fd);
    // The writes left the offset at the end; a reader of this descriptor must start at byte 0.
    lseek(mem, 0, SEEK_SET);
    in.fd = mem;
    in.size = total;
    in.name = name_of_fd(mem, path);
    // Getting the path back means the /proc name did not lead to the copy. Opening the path again
    // would not give back the bytes already consumed, so this fails; in.fd is set by now, and the
    // destructor closes it.
    if (in.name == path) {
        error = "cannot read " + path + ": it is not a regular file";
        return false;
    }
    return true;
}

std::string input_said(const Input& in, std::string text) {
    if (in.name.empty() || in.name == in.path) return text;
    // The search resumes behind the inserted path, so a path that itself contains the name is not
    // replaced again without end. With a match at 12 and a path of 5 characters, it goes on at 17.
    for (size_t at = text.find(in.name); at != std::string::npos; at = text.find(in.name, at + in.path.size()))
        text.replace(at, in.name.size(), in.path);
    return text;
}

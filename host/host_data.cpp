// The program's files as the host finds them.
#include "host/host_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/library.h"

// Takes the first line of the file, without its line ending, as the password. An empty file or an
// empty first line succeeds with an empty password. `password` is assigned only on success; each
// failure sets `error` instead.
bool host_password_read(const std::string& path, std::string& password, std::string& error) {
    constexpr size_t LIMIT = 4096;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "--password-file " + path + ": " + std::strerror(errno);
        return false;
    }
    // read(2), not a buffered stream: from a pipe (`--password-file <(...)`) the first line is taken as
    // soon as it has come, without waiting for the writer to close.
    std::string text;
    char buf[512];
    int read_errno = 0;
    // A text of exactly LIMIT bytes gets one more read, so that a newline at index 4096 is still
    // seen. The text can therefore grow to at most 4096 + 512 = 4608 bytes.
    while (text.find('\n') == std::string::npos && text.size() <= LIMIT) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Kept now, because close() below may change errno before the message is built.
        if (n < 0) read_errno = errno;
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    ::close(fd);
    if (read_errno) {
        error = "--password-file " + path + ": " + std::strerror(read_errno);
        return false;
    }
    const size_t end = text.find('\n');
    // The limit counts the first line alone: 4096 bytes and then a newline pass, 4097 do not, and
    // bytes read past the newline don't matter. Without a newline the whole text is the line.
    if (end == std::string::npos ? text.size() > LIMIT : end > LIMIT) {
        error = "--password-file " + path + ": its first line is longer than 4096 bytes";
        return false;
    }
    text.resize(end == std::string::npos ? text.size() : end);
    // Drops one carriage return, so a line ending in CR LF gives the same password as one ending
    // in LF.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // A password is text; one cut at a NUL byte would silently be another one.
    if (text.find('\0') != std::string::npos) {
        std::fill(text.begin(), text.end(), '\0');
        error = "--password-file " + path + ": its first line holds a NUL byte, which no password can";
        return false;
    }
    password = text;
    std::fill(text.begin(), text.end(), '\0');
    return true;
}

// Folder "/a" and path "b" give "/a/b", as does folder "/a/". An absolute or empty path comes back
// as it is, so an empty option stays empty.
std::string host_path_from(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/' || folder.empty()) return path;
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

// Relative paths are meant from the start folder, so that folder is recorded and the library and
// password file are checked before chdir() moves the whole process. Without a library, neither
// password source is looked at.
bool host_data_enter(const std::string& data_dir, const std::string& library, const std::string& password_file,
                     const char* password_variable, HostData& data, std::string& error) {
    // With a null buffer getcwd() allocates the result itself, hence the free() below.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) {
        error = std::string("the current folder cannot be named: ") + std::strerror(errno);
        return false;
    }
    data.start_folder = cwd;
    std::free(cwd);

    std::string password;
    const std::string lib_path = host_path_from(data.start_folder, library);
    if (!library.empty()) {
        struct stat st;
        if (::stat(lib_path.c_str(), &st) != 0) {
            error = "--library " + library + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            error = "--library " + library + ": is a folder, not a data library";
            return false;
        }
        if (::access(lib_path.c_str(), R_OK) != 0) {
            error = "--library " + library + ": " + std::strerror(errno);
            return false;
        }
        // A password file wins over the environment variable; with neither, the password stays
        // empty.
        if (!password_file.empty()) {
            if (!host_password_read(host_path_from(data.start_folder, password_file), password, error))
                return false;
        } else if (const char* p = password_variable ? std::getenv(password_variable) : nullptr) {
            password = p;
        }
    }
    if (!data_dir.empty() && ::chdir(data_dir.c_str()) != 0) {
        error = "--data " + data_dir + ": " + std::strerror(errno);
        return false;
    }
    // Set only once nothing can fail any more, and with the joined path, since a relative one
    // would now be looked up from the data folder.
    if (!library.empty()) {
        lib_set_path(lib_path.c_str());
        lib_set_password(password.c_str());
        // The copy is not needed any more; the library keeps its own.
        std::fill(password.begin(), password.end(), '\0');
    }
    return true;
}

// The program's files as the host finds them.
#include "host/host_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/library.h"

bool host_password_read(const std::string& path, std::string& password, std::string& error) {
    constexpr size_t LIMIT = 4096;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "--password-file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[512];
    bool failed = false;
    bool line_ended = false;
    while (!line_ended && text.size() <= LIMIT) {
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) {
            failed = std::ferror(f) != 0;
            break;
        }
        text.append(buf, n);
        line_ended = text.find('\n') != std::string::npos;
    }
    const int read_errno = errno;
    std::fclose(f);
    if (failed) {
        error = "--password-file " + path + ": " + std::strerror(read_errno);
        return false;
    }
    const size_t end = text.find('\n');
    if (end == std::string::npos ? text.size() > LIMIT : end > LIMIT) {
        error = "--password-file " + path + ": its first line is longer than 4096 bytes";
        return false;
    }
    text.resize(end == std::string::npos ? text.size() : end);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    password = text;
    return true;
}

std::string host_path_from(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/' || folder.empty()) return path;
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

bool host_data_enter(const std::string& data_dir, const std::string& library, const std::string& password_file,
                     const char* password_variable, HostData& data, std::string& error) {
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
    if (!library.empty()) {
        lib_set_path(lib_path.c_str());
        lib_set_password(password.c_str());
        // The copy is not needed any more; the library keeps its own.
        std::fill(password.begin(), password.end(), '\0');
    }
    return true;
}

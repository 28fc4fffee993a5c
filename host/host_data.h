// The program's files as the host finds them: the data folder, the data library and its password.
// Needs no window (streetkit record uses it too).
#pragma once
#include <string>

// The password from a --password-file: the file's first line, without its line end (LF or CR LF). At
// most 4096 bytes are read; a longer first line is refused, as is a file that cannot be read. false with
// a message naming the file and the reason (never its contents).
[[nodiscard]] bool host_password_read(const std::string& path, std::string& password, std::string& error);

// What the program's files need before it starts, from the start folder's point of view.
struct HostData {
    std::string start_folder;        // absolute: where the program was started (F12 saves there)
};

// Makes the library's path absolute, checks that it can be read, reads the password (the file given,
// else the environment variable `password_variable`, else none) and sets both through lib_set_path
// and lib_set_password; then makes `data_dir` (when given) the current folder. false with one line in
// `error` (no line end) when any of it fails; nothing is changed then.
[[nodiscard]] bool host_data_enter(const std::string& data_dir, const std::string& library,
                                   const std::string& password_file, const char* password_variable,
                                   HostData& data, std::string& error);
// The path as seen from `folder` (absolute paths stay as they are).
std::string host_path_from(const std::string& folder, const std::string& path);

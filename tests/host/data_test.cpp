// The host's data folder, data library and password file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "assets/library.h"
#include "host/host_data.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Tests reading a password file and entering the data folder: real files are written under
// relative names, then the result, the outputs and the error text are compared. write() works in
// binary mode, so CR LF and NUL bytes reach the reader unchanged, and its stream closes on return,
// so the file is complete before it is read. The last test also changes process-wide state (the
// current folder, lib_state() and an environment variable), so it resets folder and library before
// each case and cleans up at the end.
void write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// The limit counts the line without its end: 4096 characters plus a line end pass, 4097 fail, and
// 5000 fail even though a line end follows.
TEST(HostData, PasswordFileGivesItsFirstLine) {
    test_support::TempDir dir("host_password");
    struct Case {
        const char* what;
        std::string contents;
        bool ok;
        std::string password;
    } cases[] = {
        {"line end", "Secret\n", true, "Secret"},
        {"CR LF", "Secret\r\nsecond\n", true, "Secret"},
        {"no line end", "Secret", true, "Secret"},
        {"empty", "", true, ""},
        {"spaces kept", " a b \n", true, " a b "},
        {"line of 4096", std::string(4096, 'p') + "\n", true, std::string(4096, 'p')},
        {"line too long", std::string(4097, 'p'), false, ""},
        {"long line before its end", std::string(5000, 'p') + "\n", false, ""},
        {"a NUL byte in it", std::string("Sec\0ret\n", 8), false, ""},
        {"a NUL byte after it", std::string("Secret\n\0\n", 9), true, "Secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("pw", c.contents);
        // The preset value tells a password left alone on failure from one that was cleared.
        std::string password = "unchanged", error;
        EXPECT_EQ(host_password_read("pw", password, error), c.ok) << error;
        if (c.ok) EXPECT_EQ(password, c.password);
        else {
            EXPECT_EQ(password, "unchanged");
            // The overlong rows consist of the letter p, so an error that quoted even part of the
            // line would contain this run.
            EXPECT_EQ(error.find("pppp"), std::string::npos) << "the file's contents were shown";
        }
    }
    std::string password, error;
    EXPECT_FALSE(host_password_read("missing", password, error));
    EXPECT_EQ(error, "--password-file missing: No such file or directory");
    fs::create_directory("folder");
    // On Linux a folder can be opened for reading and it is the read that fails, so a successful
    // open is not enough.
    EXPECT_FALSE(host_password_read("folder", password, error));
    EXPECT_EQ(error, "--password-file folder: Is a directory");
}

TEST(HostData, PasswordNulByteIsRefusedInOneLine) {
    test_support::TempDir dir("host_password_nul");
    // The explicit length 8 takes in the NUL and what follows; without it the string would stop at
    // "Sec".
    write("pw", std::string("Sec\0ret\n", 8));
    std::string password, error;
    EXPECT_FALSE(host_password_read("pw", password, error));
    EXPECT_EQ(error, "--password-file pw: its first line holds a NUL byte, which no password can");
}

// A password through a pipe (`--password-file <(...)`): its first line is taken once it has come, while
// the writer still holds the pipe open. A guard closes the pipe at last, so that a reader that waits for
// the end shows as a failure instead of a hang.
TEST(HostData, PasswordFromAPipeIsReadWithoutWaitingForItsEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The 11 bytes fit in the pipe's buffer, so this returns although nobody reads yet.
    ASSERT_EQ(::write(fds[1], "Secret\nmore", 11), 11);
    std::atomic<bool> done{false}, closed_by_guard{false};
    std::thread guard([&] {
        // Waits at most 200 x 50 ms, about 10 seconds, and stops within one sleep once the read
        // has returned.
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) closed_by_guard = true;
        ::close(fds[1]);
    });
    std::string password, error;
    const bool ok = host_password_read("/proc/self/fd/" + std::to_string(fds[0]), password, error);
    done = true;
    // Joined before closed_by_guard is checked, so the guard can no longer change it.
    guard.join();
    ::close(fds[0]);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(password, "Secret");
    EXPECT_FALSE(closed_by_guard) << "the read waited for the writer to close";
}

// The library and the password file are found from the start folder; then the data folder is the
// current one. Nothing changes when any of it fails.
TEST(HostData, PathsAreTheStartFoldersThenTheDataFolderIsEntered) {
    test_support::TempDir dir("host_data");
    const std::string start = fs::current_path().string();
    fs::create_directory("data");
    write("my.lib", "not checked here");
    write("pw", "Word\n");
    // Failing rows break one step each. The password row has a good folder and library, so it
    // shows that neither is kept when a later step fails. Its error gives the full path, while the
    // other two names appear as typed.
    struct Case {
        const char* what;
        std::string data, library, password_file;
        std::string error;  // empty: succeeds
    } cases[] = {
        {"missing data folder", "nowhere", "", "", "--data nowhere: No such file or directory"},
        {"missing library", "data", "none.lib", "", "--library none.lib: No such file or directory"},
        {"library is a folder", "", "data", "", "--library data: is a folder, not a data library"},
        {"missing password file", "data", "my.lib", "nopw", "--password-file " + start + "/nopw: No such file or directory"},
        {"all good", "data", "my.lib", "pw", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(start);
        lib_release();
        HostData data;
        std::string error;
        const bool ok = host_data_enter(c.data, c.library, c.password_file, nullptr, data, error);
        EXPECT_EQ(ok, c.error.empty()) << error;
        EXPECT_EQ(error, c.error);
        // The start folder is filled in on failure too.
        EXPECT_EQ(data.start_folder, start);
        if (!ok) {
            EXPECT_EQ(fs::current_path().string(), start);
            EXPECT_EQ(lib_state().library_path, nullptr);
        } else {
            EXPECT_EQ(fs::current_path().string(), start + "/data");
            ASSERT_NE(lib_state().library_path, nullptr);
            EXPECT_EQ(std::string(lib_state().library_path), start + "/my.lib");
            EXPECT_STREQ(lib_state().password, "Word");
        }
    }
    // The last case left the process inside data, where "my.lib" would not be found.
    fs::current_path(start);
    // The environment variable, when no file is given.
    setenv("HOST_DATA_TEST_PASSWORD", "FromEnv", 1);
    HostData data;
    std::string error;
    // The library state still holds "Word" from the last case, so "FromEnv" shows that the
    // variable replaced it.
    ASSERT_TRUE(host_data_enter("", "my.lib", "", "HOST_DATA_TEST_PASSWORD", data, error)) << error;
    EXPECT_STREQ(lib_state().password, "FromEnv");
    unsetenv("HOST_DATA_TEST_PASSWORD");
    lib_release();
    lib_set_password("");
}

}  // namespace

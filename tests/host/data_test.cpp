// The host's data folder, data library and password file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "assets/library.h"
#include "host/host_data.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("pw", c.contents);
        std::string password = "unchanged", error;
        EXPECT_EQ(host_password_read("pw", password, error), c.ok) << error;
        if (c.ok) EXPECT_EQ(password, c.password);
        else {
            EXPECT_EQ(password, "unchanged");
            EXPECT_EQ(error.find("pppp"), std::string::npos) << "the file's contents were shown";
        }
    }
    std::string password, error;
    EXPECT_FALSE(host_password_read("missing", password, error));
    EXPECT_EQ(error, "--password-file missing: No such file or directory");
    fs::create_directory("folder");
    EXPECT_FALSE(host_password_read("folder", password, error));
    EXPECT_EQ(error, "--password-file folder: Is a directory");
}

// The library and the password file are found from the start folder; then the data folder is the
// current one. Nothing changes when any of it fails.
TEST(HostData, PathsAreTheStartFoldersThenTheDataFolderIsEntered) {
    test_support::TempDir dir("host_data");
    const std::string start = fs::current_path().string();
    fs::create_directory("data");
    write("my.lib", "not checked here");
    write("pw", "Word\n");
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
    fs::current_path(start);
    // The environment variable, when no file is given.
    setenv("HOST_DATA_TEST_PASSWORD", "FromEnv", 1);
    HostData data;
    std::string error;
    ASSERT_TRUE(host_data_enter("", "my.lib", "", "HOST_DATA_TEST_PASSWORD", data, error)) << error;
    EXPECT_STREQ(lib_state().password, "FromEnv");
    unsetenv("HOST_DATA_TEST_PASSWORD");
    lib_release();
    lib_set_password("");
}

}  // namespace

// What the commands' tests do not reach of files/output.h: a name taken between the start and the
// commit of a no-replace output (the screenshots' rule), the outputs of one commit that went in before
// such a failure, and write errors that only the close reveals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/output.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), {})); }

bool write_text(Output& out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out.file) == text.size();
}

TEST(OutputNoReplace, ANameTakenMeanwhileIsNeitherReplacedNorLeftHalfDone) {
    const test_support::TempDir dir("output_test");
    struct Case {
        const char* what;
        int taken;  // which of the two outputs' names another writer takes before the commit
    };
    for (const Case c : {Case{"the first", 0}, Case{"the second", 1}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all("a.png");
        fs::remove_all("b.png");
        Output a, b;
        std::string error;
        ASSERT_TRUE(output_begin(a, "a.png", OutputOpen::stream, error, true)) << error;
        ASSERT_TRUE(output_begin(b, "b.png", OutputOpen::stream, error, true)) << error;
        ASSERT_TRUE(write_text(a, "new a") && write_text(b, "new b"));
        put(c.taken == 0 ? "a.png" : "b.png", "theirs");
        Output* both[] = {&a, &b};
        EXPECT_FALSE(output_commit_all(both, error));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_NE(error.find(c.taken == 0 ? "a.png" : "b.png"), std::string::npos) << error;
        // The other writer's file stands; the one of ours that went in first is taken out again.
        EXPECT_EQ(slurp(c.taken == 0 ? "a.png" : "b.png"), "theirs");
        EXPECT_EQ(entries("."), 1u);
    }
}

TEST(OutputNoReplace, AnExistingNameIsRefusedAtTheStart) {
    const test_support::TempDir dir("output_test");
    put("a.png", "theirs");
    Output a;
    std::string error;
    EXPECT_FALSE(output_begin(a, "a.png", OutputOpen::stream, error, true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(slurp("a.png"), "theirs");
    EXPECT_EQ(entries("."), 1u);
}

// /dev/full takes the open and fails the writes with ENOSPC, which a buffered stream reports only when
// it is flushed: the commit must see it.
TEST(OutputErrors, AWriteThatFailsAtTheCloseFailsTheCommit) {
    struct stat st;
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full";
    Output out;
    std::string error;
    ASSERT_TRUE(output_begin(out, "/dev/full", OutputOpen::stream, error)) << error;
    EXPECT_TRUE(out.direct);
    ASSERT_TRUE(write_text(out, "a few bytes, held in the stream's buffer"));
    EXPECT_FALSE(output_commit(out, error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
}

}  // namespace

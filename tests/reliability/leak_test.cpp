// Whole program runs give back every byte they take: start-up, 100 frames, shut-down; and runs that
// stop at start-up, on a damaged asset or through the data library. The heap in use is measured around
// each run (the sanitizer allocator's count in a sanitizer build, glibc's otherwise); in the
// AddressSanitizer tree LeakSanitizer checks the whole process at its end as well.
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>

#include "assets/library.h"
#include "assets/library_write.h"
#include "demo/scene.h"
#include "tests/reliability/reliability_util.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer run-time (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fs = std::filesystem;
using namespace reliability;

namespace {

size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

struct Program {
    void (*entry)();
    const char* name;
};
const Program PROGRAMS[] = {{streetmodes, "streetmodes"}, {streettimed, "streettimed"}, {streetsync, "streetsync"}};

// Heap in use before and after the run, and its peak as seen at the key tests.
struct Measured {
    Run run;
    size_t before = 0, after = 0, peak = 0;
};

Measured measure(void (*entry)(), int frames, bool mouse) {
    Measured m;
    RunOptions options;
    options.frames = frames;
    options.mouse = mouse;
    options.on_key_test = [&m](int, int) { m.peak = std::max(m.peak, heap_in_use()); };
    m.before = heap_in_use();
    m.run = run_program(entry, options);
    // The captured output is the caller's; release it before the count.
    m.run.out = std::string();
    m.run.err = std::string();
    m.run.out.shrink_to_fit();
    m.run.err.shrink_to_fit();
    m.after = heap_in_use();
    return m;
}

TEST(Leaks, AHundredFramesFromStartUpToShutDownGiveBackEveryByte) {
    const TempDir dir("leaks_full");
    write_assets();
    for (const Program& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        measure(p.entry, 100, true);  // the first run of a process sets up what lives as long as it
        const Measured m = measure(p.entry, 100, true);
        EXPECT_EQ(m.run.status, 0);
        EXPECT_EQ(m.run.frames, 100);
        EXPECT_EQ(m.run.video_mode, 3);  // the shut-down ran to its end
        EXPECT_FALSE(m.run.timer_hooked);
        // The scene was really held meanwhile: the off-screen frame, the street, the table.
        EXPECT_GE(m.peak, m.before + 64000 + 64000 + 65536);
        EXPECT_EQ(m.after, m.before) << (m.after > m.before ? m.after - m.before : 0) << " bytes kept";
    }
}

TEST(Leaks, RunsThatStopAtStartUpGiveBackEveryByte) {
    struct Case {
        const char* what;
        void (*prepare)();
    };
    const Case cases[] = {
        {"street.pak cut short", [] { fs::resize_file("street.pak", 1000); }},
        {"run.spr cut in a sprite", [] { fs::resize_file("run.spr", 5000); }},
        {"library without street.pak", [] {
             const Bytes spr = read_file("run.spr");
             const LibraryEntry entries[] = {{"RUN.SPR", spr}};
             ASSERT_EQ(lib_write("street.lib", nullptr, entries), LibWriteResult::OK);
             lib_set_path("street.lib");
         }},
        {"library with a password not given", [] {
             const Bytes spr = read_file("run.spr"), pak = read_file("street.pak");
             const LibraryEntry entries[] = {{"RUN.SPR", spr}, {"STREET.PAK", pak}};
             ASSERT_EQ(lib_write("street.lib", "KEY", entries), LibWriteResult::OK);
             lib_set_path("street.lib");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir dir("leaks_stop");
        write_assets();
        c.prepare();
        measure(streettimed, 3, false);
        const Measured m = measure(streettimed, 3, false);
        lib_release();
        EXPECT_EQ(m.run.status, 1);
        EXPECT_EQ(m.run.passes, 0);
        EXPECT_EQ(m.after, m.before) << (m.after > m.before ? m.after - m.before : 0) << " bytes kept";
    }
}

}  // namespace

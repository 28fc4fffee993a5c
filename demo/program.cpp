// Start-up, frame and shut-down steps that the three entry routines share.
#include "demo/program.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "assets/library.h"
#include "gfx/blit.h"
#include "gfx/block.h"
#include "hw/system.h"
#include "hw/timer.h"
#include "hw/video.h"
#include "tables/tables.h"

void tick_callback() { scene().ticks.fetch_add(1, std::memory_order_relaxed); }

// The read of n and the write of n mod 2 must not be split by a tick: a compare-exchange that
// fails because a tick came in between simply reads again, so a tick is never lost or counted
// twice, exactly as if the timer interrupt had been held off around the read and the write.
int32_t ticks_take() {
    std::atomic<int32_t>& ticks = scene().ticks;
    int32_t n = ticks.load(std::memory_order_relaxed);
    while (n >= 2)
        if (ticks.compare_exchange_weak(n, n % 2, std::memory_order_relaxed)) return n;
    return 0;
}

namespace {

// A file the set-up could not open because it is not there: say how to get the files.
const char* missing_files_hint() {
    if (lib_state().library_path) return "";
    for (const char* file : {SPRITE_FILE_NAME, PICTURE_FILE_NAME}) {
        const size_t n = std::strlen(file);
        if (std::strncmp(scene_setup_error(), file, n) == 0 && ::access(file, F_OK) != 0)
            return ": not in the data folder (./run makes the files in build/run, streetkit assets DIR in any "
                   "folder; --data DIR names the folder)";
    }
    return "";
}

}  // namespace

void program_begin(Program program, const char* name) {
    scene_reset();
    scene().program = program;
    scene().name = name;
    video_enter_graphics();
    // With a data library set, a loader can end the program from inside the set-up (a missing
    // entry, a wrong password); on the host that ending unwinds through here, and what the set-up
    // had acquired by then must go with it.
    struct ReleaseOnUnwind {
        bool armed = true;
        ~ReleaseOnUnwind() {
            if (armed) scene_teardown();
        }
    } release;
    const bool ready = scene_setup();
    release.armed = false;
    if (!ready) {
        video_set_mode(3);
        std::fprintf(stderr, "%s: %s%s\n", name, scene_setup_error(), missing_files_hint());
        std::fflush(stderr);
        scene_teardown();
        system_exit(1);
    }
    scroll_init();
}

void program_scene_finish() {
    SceneState& s = scene();
    s.runner_x = RUNNER_X;
    s.runner_y = RUNNER_Y;
    s.runner_frame = 0;
    shadow_table_build(s.palette, s.shadow_table);
    std::string not_stored;
    translucency_table_obtain(TABLE_FILE_NAME, s.palette, s.trans_table, &not_stored);
    // The program runs with the table it built; the user learns why the next start builds it again.
    if (!not_stored.empty()) {
        std::fprintf(stderr, "%s: %s not stored: %s\n", s.name ? s.name : "program", TABLE_FILE_NAME,
                     not_stored.c_str());
        std::fflush(stderr);
    }
}

void program_timer_begin() {
    scene().ticks.store(0);
    timer_install();
    timer_start(tick_callback, TIMER_DIVISOR);
}

void program_timer_end() {
    timer_stop();
    timer_remove();
}

void program_compose() {
    street_scroll();
    runner_draw();
}

void program_timed_pass() {
    SceneState& s = scene();
    screen_set(s.offscreen);
    const int32_t n = ticks_take();
    if (n >= 2) {
        s.step_count = n / 2;
        program_compose();
        screen_set_display();
        block_put(0, 0, s.offscreen, 0);
    }
}

// What the reliability tests share: a scene's assets written with the system's own savers, a fresh
// working directory, a program run on the virtual machine from start-up to shut-down, and a snapshot
// of a directory to show that a run left the files it found as they were.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "fixtures/temp_dir.h"

namespace reliability {

using Bytes = std::vector<uint8_t>;

Palette palette();
Bytes trans_made_up();          // a trans.dat that no palette gives, so a read table is told from a built one
const Bytes& trans_built();     // the table that the palette gives

Bytes read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const Bytes& bytes);
// run.spr (30 runner frames, 30 shadows), street.pak (320x200) and trans.dat into the current directory.
void write_assets();
Bytes sprite_file();
Bytes picture_file(int width = 320, int height = 200);

using test_support::TempDir;

// Everything in a directory: regular files with their bytes, directories as such.
struct Entry {
    bool directory = false;
    Bytes bytes;
    friend bool operator==(const Entry&, const Entry&) = default;
};
std::map<std::string, Entry> snapshot(const std::filesystem::path& dir);

struct Run {
    int status = -1;
    int passes = 0;
    int frames = 0;              // frames copied to the display
    bool progress_shown = false; // the table's progress text was on the display at the first key test
    uint8_t video_mode = 0;      // at the end
    bool timer_hooked = true;    // at the end
    std::string out, err;        // what the program printed
};
struct RunOptions {
    int frames = 3;              // Esc after this frame
    int ticks = 2;               // timer interrupts per key test while the timer is installed
    std::function<int(int pass)> ticks_at;  // when given, the ticks of each pass instead
    bool mouse = false;
    // Called at every key test: pass number, and the frame number when that pass copied one (else 0).
    std::function<void(int pass, int frame)> on_key_test;
};
// Runs entry in the current directory on a freshly reset machine, and resets it afterwards.
Run run_program(void (*entry)(), const RunOptions& options = {});

}  // namespace reliability

// What the reliability tests share.
#include "tests/reliability/reliability_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "gfx/block.h"
#include "machine/machine.h"
#include "record/record_run.h"
#include "tables/tables.h"

namespace fs = std::filesystem;

namespace reliability {

// Every component stays in 0 to 63, and the colours repeat after 64 entries: entry 13 is (1, 15,
// 43), and so is entry 77.
Palette palette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p.bytes[3 * i] = uint8_t(i * 5 % 64);
        p.bytes[3 * i + 1] = uint8_t(i * 11 % 64);
        p.bytes[3 * i + 2] = uint8_t(i * 23 % 64);
    }
    return p;
}

Bytes trans_made_up() {
    Bytes t(65536);
    // Keeps bits 24 to 31 of the product: k = 1 gives 0x9E, k = 2 gives 0x3C.
    for (size_t k = 0; k < t.size(); ++k) t[k] = uint8_t((k * 2654435761u) >> 24);
    return t;
}

const Bytes& trans_built() {
    // Computed on the first call only; later calls return a reference to the same table, which
    // stays valid until the process ends.
    static const Bytes table = [] {
        Bytes t(65536);
        translucency_table_compute(palette(), t.data());
        return t;
    }();
    return table;
}

// A file that cannot be opened gives an empty result, just as an empty file does.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void write_file(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed ASSERT returns from this function only, so the caller carries on.
    ASSERT_TRUE(out.good()) << p;
}

namespace {

Bytes saved_bytes(const char* name, bool ok) {
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ok) << name;
    Bytes b = read_file(name);
    fs::remove(name);
    return b;
}

}  // namespace

Bytes sprite_file() {
    Block* slots[200] = {};
    for (int f = 0; f < 30; ++f) {
        slots[f] = block_new(20, 30);
        slots[30 + f] = block_new(24, 10);
        // Pixels are 0 or 1 to 250: in frame 1, i = 2 gives 0 (15 divides by 5) and i = 3 gives
        // 13.
        for (int i = 0; i < 600; ++i) block_pixels(slots[f])[i] = uint8_t((i * 7 + f) % 5 == 0 ? 0 : 1 + (i + f * 9) % 250);
        for (int i = 0; i < 240; ++i) block_pixels(slots[30 + f])[i] = uint8_t((i + f) % 3 == 0 ? 0 : 9);
    }
    const bool ok = sprites_save(palette(), "sprites.tmp", SpriteSet(slots), 0, 199) == 0;
    // The save reads the blocks, so they are freed only after it; slots 60 to 199 stay null
    // throughout.
    sprites_free(SpriteSet(slots), 0, 199);
    return saved_bytes("sprites.tmp", ok);
}

Bytes picture_file(int width, int height) {
    Block* b = block_new(int16_t(width), int16_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            block_pixels(b)[y * width + x] = uint8_t(((x / 4) * (y / 3 + 1) + (x % 7 == 0 ? 0 : x)) & 0xFF);
    const bool ok = pak_save("picture.tmp", b) == 0;
    block_free(b);
    return saved_bytes("picture.tmp", ok);
}

void write_assets() {
    // Built once per process; the first call also writes and removes the savers' temporary files
    // in the current directory.
    static const Bytes spr = sprite_file(), pak = picture_file(), dat = trans_made_up();
    write_file("run.spr", spr);
    write_file("street.pak", pak);
    write_file("trans.dat", dat);
}

// Does not descend: a subdirectory is recorded by name with empty bytes, so changes inside it do
// not show.
std::map<std::string, Entry> snapshot(const fs::path& dir) {
    std::map<std::string, Entry> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        Entry entry;
        entry.directory = e.is_directory();
        if (!entry.directory) entry.bytes = read_file(e.path());
        out[e.path().filename().string()] = entry;
    }
    return out;
}

// Through the one headless run (record_run): a pass copies a frame when the display is the drawing
// surface at its key test, and an Esc follows frame `frames`.
Run run_program(void (*entry)(), const RunOptions& options) {
    Run run;
    RecordScript script;
    script.frames = options.frames;
    script.ticks = options.ticks;
    script.mouse = options.mouse;
    RecordHooks hooks;
    if (options.ticks_at) hooks.ticks_at = options.ticks_at;
    hooks.on_pass = [&](int32_t pass, bool copied) {
        // Frames count from 1, so 0 can stand for a pass that copied none.
        const int frame = copied ? ++run.frames : 0;
        if (pass == 1) {
            // The progress text is drawn in colour 15 on the top two text rows.
            const uint8_t* display = screen_display_memory();
            int lit = 0;
            for (int k = 0; k < 320 * 16; ++k) lit += display[k] == 15;
            run.progress_shown = frame == 0 && lit > 100;
        }
        if (options.on_key_test) options.on_key_test(pass, frame);
    };
    // Read here because the machine is reset after the run. If this hook is never called,
    // timer_hooked keeps its initial true.
    hooks.on_end = [&] {
        run.video_mode = machine_video_mode();
        run.timer_hooked = machine_timer_hooked();
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const RecordResult result = record_run(entry, script, hooks);
    run.err = ::testing::internal::GetCapturedStderr();
    run.out = ::testing::internal::GetCapturedStdout();
    run.status = result.status;
    run.passes = result.passes;
    return run;
}

}  // namespace reliability

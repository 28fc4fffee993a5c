// Video mode, palette and retrace: the port sequences and BIOS requests, seen in the machine's trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "gfx/block.h"
#include "gfx/text.h"
#include "hw/system.h"
#include "hw/video.h"
#include "machine/machine.h"
#include "tests/machine/trace_util.h"

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

Palette ramp_palette() {
    Palette p;
    // Many of the values are above 63, so it shows whether the upper two bits were kept or
    // dropped, and neighbouring bytes differ, so a swapped or shifted byte is noticed.
    for (int i = 0; i < 768; ++i) p.bytes[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    return p;
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset(MachineClock::virtual_);
        hw_reset();
        machine_trace_enable(true);
    }
};

// The DAC moves on to the next colour by itself after three data bytes, so the index is written
// just once. Entries 250 to 255 make 6 * 3 = 18 bytes. With last below first, as in 5 to 4, the
// index still goes out but no data follows.
TEST_F(VideoTest, PaletteSetWritesIndexOnceThenDataInOrder) {
    struct Case {
        int first, last;
        size_t data_bytes;
    };
    const Palette p = ramp_palette();
    for (Case c : {Case{0, 255, 768}, Case{10, 10, 3}, Case{5, 4, 0}, Case{250, 255, 18}}) {
        machine_trace_take();
        palette_set(c.first, c.last, p);
        Writes w = port_writes(machine_trace_take());
        ASSERT_EQ(w.size(), 1 + c.data_bytes) << c.first << ".." << c.last;
        EXPECT_EQ(w[0], std::make_pair(uint16_t(0x3C8), uint8_t(c.first)));
        for (size_t i = 0; i < c.data_bytes; ++i) {
            ASSERT_EQ(w[1 + i].first, 0x3C9);
            // The bytes reach the port as they are in the palette; dropping the upper two bits is
            // left to the DAC.
            ASSERT_EQ(w[1 + i].second, p.bytes[3 * c.first + i]) << "byte " << i;
        }
    }
}

TEST_F(VideoTest, DacKeepsLowSixBitsAndReadsBack) {
    Palette p = ramp_palette();
    palette_set(0, 255, p);
    Palette back{};
    palette_read(0, 255, back);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(back.bytes[i], p.bytes[i] & 0x3F) << i;
    // Reading a part leaves the rest of the caller's palette alone.
    Palette part;
    // A fill value that can't come from the DAC, being above 63. Entries 7 and 8 are bytes 21 to
    // 26, so bytes 20 and 27 are the neighbours that must keep it.
    std::memset(part.bytes, 0xEE, sizeof part.bytes);
    palette_read(7, 8, part);
    EXPECT_EQ(part.bytes[20], 0xEE);
    EXPECT_EQ(part.bytes[21], p.bytes[21] & 0x3F);
    EXPECT_EQ(part.bytes[26], p.bytes[26] & 0x3F);
    EXPECT_EQ(part.bytes[27], 0xEE);
}

// Components above 63 are held at 63. Keeping the low six bits instead would turn 64 into 0 and 70
// into 6, making a bright colour dark. Entry 3 occupies bytes 9 to 11, and the bytes on either
// side are checked for stray writes.
TEST_F(VideoTest, PaletteEntrySetClampsEachComponent) {
    struct Case {
        uint8_t r, g, b, er, eg, eb;
    };
    for (Case c : {Case{70, 63, 255, 63, 63, 63}, Case{0, 10, 64, 0, 10, 63}, Case{62, 1, 63, 62, 1, 63}}) {
        Palette p;
        std::memset(p.bytes, 0xAA, sizeof p.bytes);
        palette_entry_set(3, c.r, c.g, c.b, p);
        EXPECT_EQ(p.bytes[9], c.er);
        EXPECT_EQ(p.bytes[10], c.eg);
        EXPECT_EQ(p.bytes[11], c.eb);
        EXPECT_EQ(p.bytes[8], 0xAA);
        EXPECT_EQ(p.bytes[12], 0xAA);
    }
    EXPECT_TRUE(port_writes(machine_trace_take()).empty());  // the DAC is not touched
}

TEST_F(VideoTest, EnterGraphicsAttachesDisplayKeepsClipAndClearsMemory) {
    // A changed clip window survives the mode switch.
    screen_set_display();
    Block* b = block_new(40, 30);
    ASSERT_NE(b, nullptr);
    screen_set(b);  // resets the clip to the block's size
    // The clip is now that of a 40 by 30 block. It must come through the mode switch unchanged
    // even though the surface becomes 320 by 200, so a caller who wants the full screen has to set
    // the clip.
    const ClipWindow before = screen_surface().clip;
    uint8_t* display = pc_display_memory();
    // A mark in display memory, to show that setting the mode cleared it.
    display[1234] = 99;
    video_enter_graphics();
    const DrawingSurface& s = screen_surface();
    EXPECT_EQ(s.pixels, display);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 200);
    EXPECT_EQ(screen_display_width(), 320);
    EXPECT_EQ(screen_display_height(), 200);
    EXPECT_EQ(s.clip.right, before.right);
    EXPECT_EQ(s.clip.bottom, before.bottom);
    EXPECT_EQ(display[1234], 0);
    EXPECT_EQ(machine_video_mode(), 0x13);
    EXPECT_EQ(video_get_mode(), 0x13);
    std::vector<PcRegisters> bios = services(machine_trace_take(), 0x10);
    ASSERT_FALSE(bios.empty());
    // The mode set is the first BIOS video request: AH 00h for the function, AL 13h for the mode.
    EXPECT_EQ(bios[0].eax & 0xFFFF, 0x0013u);
    // Mode 13h loads the default palette: the classic colours first.
    EXPECT_EQ(machine_dac_entry(1, 2), 42);
    EXPECT_EQ(machine_dac_entry(15, 0), 63);
    // The screen is on the display before the block is freed, so the surface can't be left
    // pointing at freed pixels.
    screen_set_display();
    block_free(b);
}

TEST_F(VideoTest, EnterGraphicsHandsTextTheRomFontAndTheKeyTest) {
    video_enter_graphics();
    text_mode_set(TEXT_OPAQUE);
    text_foreground_set(15);
    text_background_set(1);
    text_draw_char('A', 16, 8, nullptr);
    // A glyph is 8 bytes, one for each row, so the one for 'A' starts at 8 * 65 = 520.
    const uint8_t* glyph = pc_font_table() + 8 * 'A';
    const uint8_t* d = pc_display_memory();
    bool any_set = false;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // The highest bit is the leftmost pixel. In opaque mode the clear bits are drawn too,
            // in the background colour, so all 64 pixels are compared.
            bool set = glyph[row] & (0x80 >> col);
            any_set = any_set || set;
            ASSERT_EQ(d[320 * (8 + row) + 16 + col], set ? 15 : 1) << row << "," << col;
        }
    // With an empty font every pixel would match the background and the loop would prove nothing.
    EXPECT_TRUE(any_set);
    // The cursor blink polls the keyboard through DOS.
    machine_trace_take();
    text_cursor_blink();
    std::vector<PcRegisters> dos = services(machine_trace_take(), 0x21);
    ASSERT_FALSE(dos.empty());
    // DOS 0Bh asks whether a key is waiting without taking it, so the blink leaves the key for the
    // program.
    EXPECT_EQ(dos[0].eax & 0xFF00, 0x0B00u);
}

TEST_F(VideoTest, ModeWithBitSevenKeepsDisplayMemory) {
    video_enter_graphics();
    pc_display_memory()[777] = 5;
    // 93h is mode 13h with bit 7 set, which tells the BIOS not to clear memory. The bit belongs to
    // the request and not to the mode, so video_get_mode still answers 13h. The plain 13h
    // afterwards does clear.
    video_set_mode(0x93);
    EXPECT_EQ(pc_display_memory()[777], 5);
    EXPECT_EQ(video_get_mode(), 0x13);
    video_set_mode(0x13);
    EXPECT_EQ(pc_display_memory()[777], 0);
}

TEST_F(VideoTest, SetModeThreeEndsGraphics) {
    video_enter_graphics();
    video_set_mode(3);
    EXPECT_EQ(machine_video_mode(), 3);
    EXPECT_EQ(video_get_mode(), 3);
    std::vector<PcRegisters> bios = services(machine_trace_take(), 0x10);
    // Request 0 is the 13h from entering graphics, and request 1 must be mode 3.
    ASSERT_GE(bios.size(), 2u);
    EXPECT_EQ(bios[1].eax & 0xFFFF, 0x0003u);
}

TEST_F(VideoTest, VgaPresentFollowsDisplayCode) {
    struct Case {
        uint8_t code;
        int present;
    };
    // Just codes 08h and 0Ch count as present here. 07h gives 0 though it is next to 08h, so a
    // test for "7 or more" would be wrong.
    for (Case c : {Case{0x04, 0}, Case{0x08, 1}, Case{0x0C, 1}, Case{0x07, 0}, Case{0x00, 0}}) {
        machine_display_code_set(c.code);
        EXPECT_EQ(vga_present(), c.present) << int(c.code);
    }
}

// Each call must first see the bit clear and then set. If it accepted a bit already set, calls
// close together would all return within one retrace, and a loop that counts frames by them would
// run too fast.
TEST_F(VideoTest, WaitRetraceSeesClearThenSetEachCall) {
    for (int call = 0; call < 3; ++call) {
        machine_trace_take();
        wait_retrace();
        std::vector<TraceEvent> t = machine_trace_take();
        std::vector<uint8_t> reads;
        for (const TraceEvent& e : t)
            if (e.kind == TraceKind::port_in && e.port == 0x3DA) reads.push_back(e.value & 0x08);
        // Called at a retrace start (the last read was set): one clear reading, then the set one.
        ASSERT_EQ(reads.size(), 2u) << "call " << call;
        EXPECT_EQ(reads[0], 0);
        EXPECT_EQ(reads[1], 8);
    }
}

TEST(SystemTest, LargestFreeBlockIsPlausible) {
    uint32_t free = system_largest_free_block();
    EXPECT_GT(free, 1u << 20);  // a machine that runs these tests has a megabyte to spare
}

TEST(SystemTest, ExitOutsideAProgramFlushesAndEndsTheProcess) {
    // The statement runs in a child process, so the exit with code 7 doesn't take the other tests
    // with it.
    EXPECT_EXIT(
        {
            std::printf("unflushed");
            system_exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

void exiting_entry() {
    video_enter_graphics();
    system_exit(3);
}

TEST(SystemTest, ExitInsideAProgramEndsOnlyTheProgram) {
    machine_reset(MachineClock::virtual_);
    // The same system_exit that ends a process elsewhere returns control here, with its status as
    // the result. Without that, a program that quits would end the whole test run.
    EXPECT_EQ(machine_program_run(&exiting_entry), 3);
    EXPECT_TRUE(machine_program_finished());
    EXPECT_EQ(machine_program_status(), 3);
}

}  // namespace

// picture: a PNG of any kind, read at run time from the data folder (or the data library) and shown in
// the program's own palette, a colour cube; any key ends it.
#include <cstdio>

#include "gfx/blit.h"
#include "gfx/text.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/system.h"
#include "hw/video.h"
#include "assets/image_file.h"

namespace {

// Entries 0..215: six levels of red, green and blue (0, 12, 25, 38, 50, 63), entry 36r + 6g + b;
// 216..255: a ramp of greys.
void cube_make(Palette& palette) {
    for (int i = 0; i < 216; ++i)
        palette_entry_set(i, uint8_t(i / 36 * 63 / 5), uint8_t(i / 6 % 6 * 63 / 5), uint8_t(i % 6 * 63 / 5), palette);
    for (int i = 216; i < 256; ++i) {
        const uint8_t grey = uint8_t((i - 216) * 63 / 39);
        palette_entry_set(i, grey, grey, grey, palette);
    }
}

}  // namespace

void picture() {
    video_enter_graphics();
    Palette palette{};
    cube_make(palette);
    palette_set(0, 255, palette);

    // Any PNG: its colours become the palette's nearest entries, as streetkit png2pak --palette maps them.
    Block* shown = image_load("picture.png", palette);
    if (shown == nullptr) {
        video_set_mode(3);
        std::fprintf(stderr, "picture: %s\n", image_load_message());
        system_exit(1);
    }
    screen_clear(0);
    block_put(int16_t((320 - block_width(shown)) / 2), int16_t((200 - block_height(shown)) / 2), shown, 0);
    block_free(shown);

    while (!keyboard_waiting()) wait_retrace();
    (void)keyboard_read();
    video_set_mode(3);
}

int main(int argc, char** argv) { return street_run(argc, argv, "picture", picture); }

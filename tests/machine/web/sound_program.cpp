// A program that sounds the speaker and the card at known frames, built natively and as a page, so that
// the page's recorded sound can be compared with the native one byte for byte: a tone of 440 Hz from
// frame 5 to 20 and of 1000 Hz from 30 to 35, a sound of 0.2 s (a 500 Hz triangle) from frames 25 and
// 40. Every frame it shows the frame number's low byte in every pixel; Esc ends it.
#include <cstring>
#include <vector>

#include "gfx/block.h"
#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/sound.h"
#include "hw/video.h"

namespace {

void entry() {
    video_enter_graphics();
    sound_init();
    std::vector<int16_t> pcm(SOUND_RATE / 5);
    const int period = SOUND_RATE / 500;
    for (size_t i = 0; i < pcm.size(); ++i) {
        const int phase = int(i % size_t(period));
        pcm[i] = int16_t((phase < period / 2 ? phase : period - phase) * 40000 / period - 10000);
    }
    Sound* triangle = sound_new(pcm.data(), int32_t(pcm.size()), 1, SOUND_RATE);
    for (int frame = 1;; ++frame) {
        wait_retrace();
        std::memset(screen_display_memory(), frame & 0xFF, 64000);
        if (frame == 5) sound_tone(440);
        if (frame == 20) sound_tone(0);
        if (frame == 30) sound_tone(1000);
        if (frame == 35) sound_tone(0);
        if (frame == 25 || frame == 40) sound_play(triangle, 200);
        while (keyboard_waiting()) {
            if (keyboard_read() != 27) continue;
            sound_tone(0);
            sound_done();
            sound_free(triangle);
            video_set_mode(3);
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) { return street_run(argc, argv, "soundprogram", entry); }

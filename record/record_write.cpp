// A recording run into a file.
//
// .raw output:
//   offset  size   field
//   0       64000  display memory, 320 a row
//   64000   768    DAC entries red, green, blue as the DAC holds them (0..63)
// .png output: an indexed 320x200 picture, the DAC widened by rounding.
// .gif output: frames 1..N, each shown for the steps it advanced at 60 steps a second.
// With the script's audio, the machine's sound of the whole run too, as a WAV of 16-bit mono samples at
// 44100 Hz (assets/sound_file.h), written once the frames are.
#include "record/record_write.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "assets/sound_file.h"
#include "files/output.h"
#include "hw/timer.h"
#include "image/dac_widen.h"
#include "image/png_io.h"
#include "machine/frontend.h"
#include "record/record_gif.h"

namespace {

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

constexpr uint8_t KEY_ESC = 27;

}  // namespace

bool record_format_of(const std::string& out, RecordFormat& format) {
    if (ends_with(out, ".raw")) format = RecordFormat::raw;
    else if (ends_with(out, ".png")) format = RecordFormat::png;
    else if (ends_with(out, ".gif")) format = RecordFormat::gif;
    else return false;
    return true;
}

RecordWriteResult record_write(void (*entry)(), const RecordScript& script, const std::string& program,
                               const std::string& out, const RecordWriteOptions& options) {
    const GifShape& shape = options.shape;
    RecordWriteResult result;
    RecordFormat format;
    if (!record_format_of(out, format)) {
        result.error = out + ": the name must end in .raw, .png or .gif";
        return result;
    }
    // The last frame, kept for .raw and .png; a GIF is written as the frames come.
    std::vector<uint8_t> last(64000 + 768);
    GifWriter gif;
    GifPacer pacer;
    bool gif_failed = false;
    std::string error;
    // Steps of the passes since the previous frame, without the present one: one per timer tick
    // delivered while the timer is installed, else one per pass.
    int32_t steps_before = 0;
    auto pass_steps = [&] { return timer_state().previous.load() ? int32_t(script.ticks) : 1; };
    RecordHooks hooks;
    hooks.on_frame = [&](const RecordedFrame& f) {
        if (f.number > script.frames) return;
        // The first frame counts its own pass only: what came before it was the program's start.
        const int32_t steps = options.frame_steps ? options.frame_steps()
                                                  : (f.number == 1 ? 0 : steps_before) + pass_steps();
        if (format == RecordFormat::gif) {
            uint8_t palette[768];
            for (int i = 0; i < 768; ++i) palette[i] = dac_widen(f.dac[i]);
            if (f.number == 1 && !gif_open(gif, out.c_str(), gif_shape_width(shape, 320),
                                           gif_shape_height(shape, 200), palette, error))
                gif_failed = true;
            if (!gif_failed) {
                const std::span<const uint8_t> display(f.pixels, 64000);
                if (shape.scale == 1 && !shape.aspect)
                    gif_pace_frame(gif, pacer, display, palette, steps);
                else
                    gif_pace_frame(gif, pacer, gif_shape_frame(display, 320, 200, shape), palette, steps);
            }
        }
        if (f.number == script.frames) {
            std::memcpy(last.data(), f.pixels, 64000);
            for (int i = 0; i < 768; ++i) last[64000 + i] = uint8_t(f.dac[i] & 0x3F);
        }
    };
    bool interrupted = false;
    hooks.on_pass = [&](int32_t, bool copied) {
        steps_before = copied ? 0 : steps_before + pass_steps();
        if (!options.interrupt) return;
        if (!interrupted) interrupted = options.interrupt();
        if (interrupted) machine_key_push(KEY_ESC);
    };

    const RecordResult run = record_run(entry, script, hooks);
    result.status = run.status;
    if (interrupted || run.frames_copied < script.frames) {
        gif_abandon(gif);
        if (interrupted)
            result.error = program + " was interrupted after " + std::to_string(run.frames_copied) + " of " +
                           std::to_string(script.frames) + " frames";
        else if (run.status != 0)
            result.error = program + " did not start (status " + std::to_string(run.status) + ")";
        else
            result.error = program + " ended after " + std::to_string(run.frames_copied) + " of " +
                           std::to_string(script.frames) + " frames";
        return result;
    }

    switch (format) {
    case RecordFormat::raw:
        if (!output_write(out, last, error)) {
            result.error = error;
            return result;
        }
        break;
    case RecordFormat::png: {
        const PngPalette palette = png_palette_from_dac(std::span<const uint8_t, 768>(last.data() + 64000, 768));
        if (!png_write_indexed(out.c_str(), 320, 200, std::span<const uint8_t>(last.data(), 64000), palette, false,
                               error)) {
            result.error = error;
            return result;
        }
        break;
    }
    case RecordFormat::gif:
        if (gif_failed) {
            gif_abandon(gif);
            result.error = error;
            return result;
        }
        gif_pace_finish(gif, pacer);
        if (!gif_close(gif, error)) {
            result.error = error;
            return result;
        }
        break;
    }
    if (!script.audio.empty() &&
        !output_write(script.audio, sound_wav_bytes(run.audio, 1, MACHINE_AUDIO_RATE), error)) {
        result.error = error;
        return result;
    }
    result.ok = true;
    return result;
}

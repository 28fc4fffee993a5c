// street_run (host/street_run.h) in the web tree: the page's front end in place of the window's. A page
// has no command line: its address takes the command line's place (record_query_parse,
// record/record_script.h), so argc and argv are not read, and a program's main() is the same in both
// builds. With "record" the program runs on the virtual clock under the address's script (record_run),
// showing its frames and keeping the last one for the page (and with audio=NAME.wav its sound, as the WAV
// a native --audio writes); else in real time, paced by the browser.
#include "host/street_run.h"

#include <string>

#include "assets/sound_file.h"
#include "hw/system.h"
#include "machine/frontend.h"
#include "machine/web/web_frontend.h"
#include "record/record_run.h"
#include "record/record_script.h"

void street_run_probe_set(double (*probe)()) { web_frontend_probe_set(probe); }

int street_run(int, char**, const char* name, void (*entry)()) {
    RecordQuery request;
    std::string error;
    if (!record_query_parse(web_frontend_begin(), request, error)) {
        web_frontend_message(std::string(name) + ": " + error);
        web_frontend_end(2);
        return 2;
    }
    int status = 0;
    if (request.record) {
        RecordHooks hooks;
        // The canvas ends on the recorded frame: what the program draws after it, on its way out, is not
        // shown.
        const int32_t last = request.script.frames;
        hooks.on_frame = [last](const RecordedFrame& f) {
            if (f.number <= last) web_frontend_present(f.pixels, f.dac);
        };
        web_frontend_record_begin(last);
        hooks.on_pass = [](int32_t, bool) { web_frontend_record_pass(); };
        const RecordResult r = record_run(entry, request.script, hooks);
        if (r.captured) web_frontend_record_done(r.display, r.dac);
        if (!request.script.audio.empty()) web_frontend_record_audio(sound_wav_bytes(r.audio, 1, MACHINE_AUDIO_RATE));
        status = r.status;
    } else {
        status = web_frontend_run(entry, hw_reset);
    }
    web_frontend_end(status);
    return status;
}

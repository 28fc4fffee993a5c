// The window: presents display memory through the DAC once per host frame, starts each displayed frame's
// retrace, and turns the window's keys, mouse and close button into the machine's input. Everything here
// runs on the process's main thread; the program runs on its own thread and is reached only through the
// machine's front-end calls.
#include "machine/sdl/sdl_frontend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#if defined(__linux__)
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/output.h"
#include "machine/frontend.h"
#include "machine/thread_name.h"
#include "machine/timing.h"
#include "machine/sdl/sdl_audio.h"
#include "machine/sdl/screenshot.h"
#include "machine/sdl/surface_present.h"
#include "machine/sdl/window_logic.h"

namespace {

constexpr uint8_t MODE_GRAPHICS = 0x13;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_CODE_ESC = 0x01;  // Esc's make code
// After the window's close, the program has this long to end through its own shut-down (the Esc it was
// given). A program that is still busy then (a long table build, or one that ignores Esc) is ended with
// the process: the person asked to close, which is an ordinary end, so the status is 0.
constexpr auto CLOSE_GRACE = std::chrono::seconds(2);
// Under vsync, host frames without a new picture after which the window stops presenting the same
// picture again. Not at once: a present after an unpresented frame finds no swap of its own waiting and
// returns at once, long before the refresh (llvmpipe under Xvfb does so too), so the retrace would start
// early and the next frame last a fraction of a period: streettimed's 30 new pictures a second made 78
// frames a second instead of the refresh's 63. Presenting every frame while pictures come keeps the
// returns on the refresh. On our own clock (the surface path) only new pictures are presented.
constexpr int IDLE_AFTER = 3;

// STREET_FRAME_LOG=<file> records, for measuring by hand, when each frame was presented and when each
// frame with a new picture was handed over (steady-clock nanoseconds), and when a key press reached
// the window. Lines: "present SERIAL T" (the hand-over shown), "frame SERIAL KEYS T" (a new picture,
// drawn after the program had read KEYS characters), "key T", "idle T", "seen T", "unseen T". The frame
// lines come a few times a second, in order among themselves, so lines of different kinds are not in
// the order of their times; "frames-dropped N" says that N were lost (a watcher that did not look for
// FRAME_RECORDS_MAX hand-overs).
// bench/window-cpu reads it.
struct FrameLog {
    FILE* file = nullptr;
    std::mutex lock;  // the file's lines
    std::mutex stop_lock;
    std::condition_variable stop_wake;
    bool stop = false;
    std::thread watcher;
};

// A game controller, its keys given to the program from its own source slot.
struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    int slot = 0;
    // The d-pad and the left stick both stand for the arrows: a direction is down while either holds it.
    bool dpad[4] = {};   // up, down, left, right
    PadAxis x, y;
    bool sent[4] = {};   // the directions as the program has them
};
constexpr PadButton PAD_DIRECTIONS[4] = {PadButton::up, PadButton::down, PadButton::left, PadButton::right};

struct WindowState {
    std::string title;
    SdlOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool use_surface = false;        // presents through the window's own surface (see surface_present.h)
    SurfacePresenter surface;
    std::string renderer_name;       // for the frame log
    bool mouse = false;
    SDL_Rect windowed{};             // place and size before full screen
    bool size_cut_told = false;      // the line about a --window cut to the screen was printed
    int buttons = 0;                 // driver bits of the buttons held
    uint16_t key_mod = 0;            // modifiers of the last key pressed
    // A key-down whose text may follow as the next event: its press goes to the controller with it.
    bool press_waiting = false;
    uint8_t press_code = 0;
    std::vector<uint8_t> press_chars;
    std::vector<Pad> pads;           // the game controllers plugged in
    MachineFrame frame;              // the newest frame taken
    uint64_t serial = 0;
    bool have_frame = false;
    bool showing = false;            // the picture is shown (graphics mode), else the window is dark
    bool dirty = true;               // the window needs drawing again
    uint8_t shown_pixels[64000];     // what the window shows, for F12
    uint8_t shown_dac[768];
    Pacer pacer;
    bool closing = false;
    PaceClock::time_point close_time{};
    int min_w = 0, min_h = 0;        // the window's smallest size
    FrameLog log;
    SdlAudio audio;
    bool heard = false;              // the device has been given a sound that is not silence
    bool await_picture = false;      // a wait for events ends when a picture is handed over
    int display_fd = -1;             // the X display's connection, where the window can wait on it
    PaceClock::time_point last_present{};
};
std::unique_ptr<WindowState> g_window;  // lives for one sdl_frontend_main call

// A new picture was handed over since the window last took one (set on the program's thread). The
// first one after a take also wakes the window: through a descriptor of our own that the window waits on
// beside the X display's connection, or else through an event pushed to SDL (which, on X, the program's
// thread sends through the X server: a round trip and the server's wake-up, for each picture).
std::atomic<bool> g_picture_pending{false};
Uint32 g_picture_event = static_cast<Uint32>(-1);
int g_picture_fd = -1;  // set before the program starts, closed after it ended

void picture_notify() {
    if (g_picture_pending.exchange(true)) return;
#if defined(__linux__)
    if (g_picture_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(g_picture_fd, &one, sizeof one);
        return;
    }
#endif
    if (g_picture_event == static_cast<Uint32>(-1)) return;
    SDL_Event e{};
    e.type = g_picture_event;
    SDL_PushEvent(&e);
}

// The X display's connection, to wait on beside the picture's descriptor; -1 elsewhere (other video
// drivers wait through SDL).
int display_connection(SDL_Window* window) {
#if defined(__linux__) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

int64_t steady_ns(PaceClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void log_line(WindowState& w, const char* what, uint64_t serial, PaceClock::time_point t) {
    if (!w.log.file) return;
    std::lock_guard<std::mutex> guard(w.log.lock);
    if (serial)
        std::fprintf(w.log.file, "%s %llu %lld\n", what, static_cast<unsigned long long>(serial),
                     static_cast<long long>(steady_ns(t)));
    else
        std::fprintf(w.log.file, "%s %lld\n", what, static_cast<long long>(steady_ns(t)));
}

// Writes the machine's records of the hand-overs of new pictures, with the times they were handed over,
// a few times a second: the watcher does not wake at each one.
void log_watch(WindowState* w) {
    FrameRecord records[64];
    std::unique_lock<std::mutex> wake(w->log.stop_lock);
    for (;;) {
        const bool stop = w->log.stop_wake.wait_for(wake, timing::WINDOW_LOOK, [&] { return w->log.stop; });
        uint64_t dropped = 0;
        std::lock_guard<std::mutex> guard(w->log.lock);
        while (size_t n = machine_frame_records_take(records, &dropped)) {
            for (size_t i = 0; i < n; ++i)
                std::fprintf(w->log.file, "frame %llu %llu %lld\n", static_cast<unsigned long long>(records[i].serial),
                             static_cast<unsigned long long>(records[i].keys_taken),
                             static_cast<long long>(steady_ns(records[i].time)));
            if (dropped) std::fprintf(w->log.file, "frames-dropped %llu\n", static_cast<unsigned long long>(dropped));
        }
        if (stop) return;  // after the last ones
    }
}

void log_open(WindowState& w) {
    const char* path = std::getenv("STREET_FRAME_LOG");
    if (!path || !*path) return;
    w.log.file = std::fopen(path, "w");
    if (!w.log.file) {
        std::fprintf(stderr, "%s: cannot write the frame log %s\n", w.title.c_str(), path);
        return;
    }
    machine_frame_records_start();
    w.log.watcher = std::thread(log_watch, &w);
    thread_name_set(w.log.watcher, "frame-log");
}

void log_close(WindowState& w) {
    if (!w.log.file) return;
    {
        std::lock_guard<std::mutex> guard(w.log.stop_lock);
        w.log.stop = true;
    }
    w.log.stop_wake.notify_all();
    w.log.watcher.join();
    machine_frame_records_stop();
    std::fclose(w.log.file);
    w.log.file = nullptr;
}

int display_refresh(SDL_Window* window) {
    SDL_DisplayMode mode;
    int index = SDL_GetWindowDisplayIndex(window);
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// Under the window-less video drivers there is no pointing device, so no mouse driver either; every
// driver that shows a window (X11, Wayland, ...) comes with a pointer.
bool has_pointer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

void toggle_fullscreen(WindowState& w) {
    bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full) {
        SDL_GetWindowPosition(w.window, &w.windowed.x, &w.windowed.y);
        SDL_GetWindowSize(w.window, &w.windowed.w, &w.windowed.h);
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(w.window, 0);
        // Without a window manager the window keeps the screen's size; give it back its own.
        SDL_SetWindowSize(w.window, w.windowed.w, w.windowed.h);
        SDL_SetWindowPosition(w.window, w.windowed.x, w.windowed.y);
    }
    w.dirty = true;
}

void message_begin(WindowState& w) {
    if (w.options.message_begin) w.options.message_begin();
}

void save_screenshot(WindowState& w) {
    ShotNames names;
    std::string error;
    const bool saved = screenshot_save(w.options.shot_folder, w.title, w.shown_pixels, w.shown_dac, names, error);
    message_begin(w);
    if (saved)
        std::fprintf(stderr, "%s: screenshot saved: %s and %s\n", w.title.c_str(), names.small.c_str(),
                     names.large.c_str());
    else
        std::fprintf(stderr, "%s: screenshot not saved: %s\n", w.title.c_str(), error.c_str());
}

// The window's size in pixels, which differs from its size in window coordinates on high-density screens.
void output_size(const WindowState& w, int* out_w, int* out_h) {
    if (w.renderer)
        SDL_GetRendererOutputSize(w.renderer, out_w, out_h);
    else
        SDL_GetWindowSizeInPixels(w.window, out_w, out_h);
}

// Esc pressed and let go, through the keyboard controller: a program's own key handler sees it too.
void esc_tap() {
    machine_key_press(KEY_CODE_ESC, KEY_SOURCE_KEYBOARD, &KEY_ESC, 1);
    machine_key_release(KEY_CODE_ESC, KEY_SOURCE_KEYBOARD);
}

// The close button, or a signal: the program ends as on Esc, within the grace.
void ask_to_end(WindowState& w) {
    esc_tap();
    if (!w.closing) {
        w.closing = true;
        w.close_time = PaceClock::now();
    }
}

void send_mouse(WindowState& w, int window_x, int window_y) {
    if (!w.mouse) return;
    int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
    SDL_GetWindowSize(w.window, &win_w, &win_h);
    output_size(w, &out_w, &out_h);
    // Window coordinates and output pixels differ on high-density screens.
    int ox = win_w > 0 ? static_cast<int>(static_cast<int64_t>(window_x) * out_w / win_w) : window_x;
    int oy = win_h > 0 ? static_cast<int>(static_cast<int64_t>(window_y) * out_h / win_h) : window_y;
    int x = 0, y = 0;
    window_mouse_pixel(window_picture_place(w.options.scale, out_w, out_h), ox, oy, &x, &y);
    machine_mouse_event(w.buttons, x * 2, y);  // the driver counts 640 across in mode 13h
}

// The key-down's press, with the text it typed if that came.
void press_flush(WindowState& w) {
    if (!w.press_waiting) return;
    w.press_waiting = false;
    machine_key_press(w.press_code, KEY_SOURCE_KEYBOARD, w.press_chars.data(), static_cast<int>(w.press_chars.size()));
}

// --- game controllers ---------------------------------------------------------------------------------
Pad* pad_of(WindowState& w, SDL_JoystickID id) {
    for (Pad& p : w.pads)
        if (p.id == id) return &p;
    return nullptr;
}

void pad_key(const Pad& p, uint8_t key, bool down) {
    if (!key) return;
    if (down) {
        uint8_t chars[2];
        const int n = key_code_chars(key, 0, chars);
        machine_key_press(key, key_source_pad(p.slot), chars, n);
    } else {
        machine_key_release(key, key_source_pad(p.slot));
    }
}

void pad_open(WindowState& w, int device) {
    if (!SDL_IsGameController(device)) return;
    SDL_GameController* c = SDL_GameControllerOpen(device);
    if (!c) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (pad_of(w, id)) {  // announced twice (present at the start, and added)
        SDL_GameControllerClose(c);
        return;
    }
    Pad p;
    p.controller = c;
    p.id = id;
    // The lowest slot no other pad has: its keys are its own until it goes.
    for (p.slot = 0; p.slot < KEY_SOURCE_PADS; ++p.slot) {
        bool taken = false;
        for (const Pad& q : w.pads) taken = taken || q.slot == p.slot;
        if (!taken) break;
    }
    w.pads.push_back(p);
}

void pad_close(WindowState& w, SDL_JoystickID id) {
    for (size_t i = 0; i < w.pads.size(); ++i) {
        if (w.pads[i].id != id) continue;
        machine_keys_release_source(key_source_pad(w.pads[i].slot));
        SDL_GameControllerClose(w.pads[i].controller);
        w.pads.erase(w.pads.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void pad_directions(Pad& p) {
    const bool now[4] = {p.dpad[0] || p.y.negative, p.dpad[1] || p.y.positive, p.dpad[2] || p.x.negative,
                         p.dpad[3] || p.x.positive};
    for (int d = 0; d < 4; ++d) {
        if (now[d] == p.sent[d]) continue;
        p.sent[d] = now[d];
        pad_key(p, pad_button_key(PAD_DIRECTIONS[d]), now[d]);
    }
}

void pad_button(WindowState& w, const SDL_ControllerButtonEvent& e) {
    Pad* p = pad_of(w, e.which);
    if (!p) return;
    const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
    const uint8_t key = window_pad_key(e.button);
    for (int d = 0; d < 4; ++d) {
        if (key != pad_button_key(PAD_DIRECTIONS[d])) continue;
        p->dpad[d] = down;
        pad_directions(*p);
        return;
    }
    pad_key(*p, key, down);
}

void pad_axis(WindowState& w, const SDL_ControllerAxisEvent& e) {
    Pad* p = pad_of(w, e.which);
    if (!p) return;
    if (e.axis == SDL_CONTROLLER_AXIS_LEFTX) p->x = pad_axis_update(p->x, e.value);
    else if (e.axis == SDL_CONTROLLER_AXIS_LEFTY) p->y = pad_axis_update(p->y, e.value);
    else return;
    pad_directions(*p);
}

void handle_event(WindowState& w, const SDL_Event& e) {
    // The text of a key-down comes as the very next event, or not at all.
    if (e.type != SDL_TEXTINPUT) press_flush(w);
    switch (e.type) {
    case SDL_AUDIODEVICEREMOVED:  // an unplugged headset: silence from now on
        if (!e.adevice.iscapture) {
            sdl_audio_removed(w.audio, e.adevice.which);
            log_line(w, "audio-lost", 0, PaceClock::now());
        }
        break;
    case SDL_QUIT:  // the close button (or SIGINT/SIGTERM through SDL's handlers): as on Esc
        ask_to_end(w);
        break;
    case SDL_KEYDOWN: {
        if (!e.key.repeat) log_line(w, "key", 0, PaceClock::now());
        w.key_mod = e.key.keysym.mod;
        KeyMeaning m = window_key_meaning(e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0);
        if (m.host == HostAction::TOGGLE_FULLSCREEN) toggle_fullscreen(w);
        if (m.host == HostAction::SCREENSHOT) save_screenshot(w);
        if (m.own) break;  // the window's own: the program sees neither its press nor its release
        // A repeat is the typematic's: the make code again, and its characters.
        w.press_waiting = true;
        w.press_code = window_key_code(e.key.keysym.scancode);
        w.press_chars.assign(m.chars, m.chars + m.count);
        break;
    }
    case SDL_KEYUP:
        machine_key_release(window_key_code(e.key.keysym.scancode), KEY_SOURCE_KEYBOARD);
        break;
    case SDL_TEXTINPUT: {
        uint8_t chars[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        // The modifiers of the key that typed the text: the state now may already hold a later key.
        int n = window_text_chars(e.text.text, w.key_mod, chars, sizeof chars);
        if (w.press_waiting) {
            w.press_chars.insert(w.press_chars.end(), chars, chars + n);
            press_flush(w);
        } else {
            machine_key_press(0, KEY_SOURCE_KEYBOARD, chars, n);  // text of no key (an input method)
        }
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        pad_open(w, e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        pad_close(w, e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        pad_button(w, e.cbutton);
        break;
    case SDL_CONTROLLERAXISMOTION:
        pad_axis(w, e.caxis);
        break;
    case SDL_MOUSEMOTION:
        w.buttons = window_mouse_buttons(e.motion.state);
        send_mouse(w, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t mask = SDL_BUTTON(e.button.button);
        int bit = window_mouse_buttons(mask);
        if (e.type == SDL_MOUSEBUTTONDOWN)
            w.buttons |= bit;
        else
            w.buttons &= ~bit;
        send_mouse(w, e.button.x, e.button.y);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) pacer_set_refresh(w.pacer, display_refresh(w.window));
        // Keys let go elsewhere would never come up here.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) machine_keys_release_all();
        // The size hint is only a request: without a window manager, or with one that ignores it, the
        // window is brought back to its smallest size here.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
            (e.window.data1 < w.min_w || e.window.data2 < w.min_h) &&
            !(SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN))
            SDL_SetWindowSize(w.window, std::max(e.window.data1, w.min_w), std::max(e.window.data2, w.min_h));
        switch (e.window.event) {
        // What was shown may be gone: draw again. Moves, focus and the pointer's coming and going change nothing.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            w.dirty = true;
            if (w.use_surface) surface_present_invalidate(w.surface);
            break;
        default: break;
        }
        break;
    default: break;
    }
}

// Takes the newest handed-over frame and brings the texture up to date. The picture is shown only while
// the machine is in mode 13h: once the program returns to text mode the window goes dark, and what the
// program prints then is read on the terminal.
void update_picture(WindowState& w) {
    if (machine_frame_take(&w.frame, w.serial)) {
        w.serial = w.frame.serial;
        w.have_frame = true;
    }
    bool show = w.have_frame && w.frame.video_mode == MODE_GRAPHICS && machine_video_mode() == MODE_GRAPHICS;
    if (!show) {
        if (w.showing) {
            std::memset(w.shown_pixels, 0, sizeof w.shown_pixels);
            std::memset(w.shown_dac, 0, sizeof w.shown_dac);
            w.showing = false;
            w.dirty = true;
        }
        return;
    }
    if (w.showing && std::memcmp(w.shown_pixels, w.frame.pixels, sizeof w.shown_pixels) == 0 &&
        std::memcmp(w.shown_dac, w.frame.dac, sizeof w.shown_dac) == 0)
        return;
    std::memcpy(w.shown_pixels, w.frame.pixels, sizeof w.shown_pixels);
    std::memcpy(w.shown_dac, w.frame.dac, sizeof w.shown_dac);
    w.showing = true;
    w.dirty = true;
    if (w.use_surface) return;  // drawn straight into the window at the present

    uint32_t argb[256];
    window_dac_to_argb(w.shown_dac, argb);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.texture, nullptr, &texels, &pitch) != 0) return;
    for (int y = 0; y < DISPLAY_HEIGHT; ++y) {
        const uint8_t* src = w.shown_pixels + y * DISPLAY_WIDTH;
        uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) + y * pitch);
        for (int x = 0; x < DISPLAY_WIDTH; ++x) dst[x] = argb[src[x]];
    }
    SDL_UnlockTexture(w.texture);
}

void present(WindowState& w) {
    if (w.use_surface) {
        if (!surface_present(w.surface, w.showing ? w.shown_pixels : nullptr, w.shown_dac, w.options.scale))
            surface_present_invalidate(w.surface);  // try it whole at the next frame
        w.dirty = false;
        return;
    }
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(w.renderer, &out_w, &out_h);
    PictureRect r = window_picture_place(w.options.scale, out_w, out_h);
    // The letterbox needs clearing; a picture that fills the whole output covers everything by itself.
    if (!w.showing || r.w != out_w || r.h != out_h) {
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
    }
    if (w.showing) {
        SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
    }
    SDL_RenderPresent(w.renderer);
    w.dirty = false;
}

bool create_window(WindowState& w) {
    const bool integer = w.options.scale == SdlScale::integer;
    int width = 960, height = integer ? 800 : 720;
    SDL_Rect usable;
    const bool screen_known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (screen_known) {
        if (integer) window_default_size_integer(usable.w, usable.h, &width, &height);
        else window_default_size(usable.w, usable.h, &width, &height);
    }
    window_min_size(w.options.scale, &w.min_w, &w.min_h);
    if (w.options.window_w > 0 && w.options.window_h > 0) {
        width = std::max(w.options.window_w, w.min_w);
        height = std::max(w.options.window_h, w.min_h);
        // A window larger than the screen costs its whole size in memory and drawing, and shows no more.
        if (screen_known && window_size_within(usable.w, usable.h, w.min_w, w.min_h, &width, &height) &&
            !w.size_cut_told) {
            w.size_cut_told = true;
            std::fprintf(stderr, "%s: --window %dx%d is larger than the screen's usable area; the window is %dx%d\n",
                         w.title.c_str(), w.options.window_w, w.options.window_h, width, height);
            std::fflush(stderr);
        }
    }
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (w.options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                flags);
    if (!w.window) return false;
    // What toggling full screen off gives back.
    w.windowed = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    SDL_SetWindowMinimumSize(w.window, w.min_w, w.min_h);
    return true;
}

void destroy_renderer(WindowState& w) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    w.texture = nullptr;
    w.renderer = nullptr;
}

// The GL driver's own name for itself ("llvmpipe (LLVM ...)", a GPU's name), read from the renderer's
// context, which is current right after the renderer is made; null without GL.
const char* gl_renderer_string(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return nullptr;
    if (!SDL_GL_GetCurrentContext()) return nullptr;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
    return get_string ? reinterpret_cast<const char*>(get_string(GL_RENDERER_NAME)) : nullptr;
}

bool open_renderer(WindowState& w) {
    if (w.options.renderer == SdlRenderer::gl) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) return false;
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, DISPLAY_WIDTH,
                                  DISPLAY_HEIGHT);
    return w.texture != nullptr;
}

// The window's surface instead of a renderer, on a fresh window: a renderer may have remade the first one
// for GL, whose surface SDL would put behind GL again.
bool open_surface(WindowState& w) {
    destroy_renderer(w);
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    if (!create_window(w)) return false;
    w.use_surface = surface_present_open(w.surface, w.window);
    return w.use_surface;
}

bool open_window(WindowState& w) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (!create_window(w)) return false;
    bool opened = false;
    if (w.options.renderer == SdlRenderer::software) {
        opened = open_surface(w);
        w.renderer_name = "surface";
    }
    if (!opened) {
        if (!w.window && !create_window(w)) return false;
        if (!open_renderer(w)) return false;
        SDL_RendererInfo info;
        const char* gl = gl_renderer_string(w.renderer);
        const char* name = SDL_GetRendererInfo(w.renderer, &info) == 0 ? info.name : "";
        w.renderer_name = std::string(name) + (gl ? std::string(":") + gl : "");
        // Drawn in software anyway, the renderer's work is only dearer than our own scaler's.
        if (w.options.renderer == SdlRenderer::auto_ && window_renderer_is_software(name, gl)) {
            if (open_surface(w)) {
                w.renderer_name = "surface (for " + w.renderer_name + ")";
            } else {
                if (!w.window && !create_window(w)) return false;
                if (!open_renderer(w)) return false;
            }
        }
    }
    // Shown only now: a renderer that needs another kind of window replaces the first one, which a
    // person would otherwise see come and go.
    SDL_ShowWindow(w.window);
    return true;
}

// SDL's drivers in its own order, leaving out those that draw nowhere (SDL would otherwise fall back to
// its off-screen driver, and the program would run unseen) and those that cannot have a display here
// (probing them anyway prints the host library's own complaints).
bool video_open_shown() {
    if (SDL_Init(0) != 0) return false;
    const auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return !v || !*v;
    };
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (!driver) continue;
        const std::string d = driver;
        if (d == "offscreen" || d == "dummy" || d == "evdev") continue;
        if (d == "x11" && unset("DISPLAY")) continue;
        // Without WAYLAND_DISPLAY, Wayland's default socket is tried only where no X display is named.
        if (d == "wayland" && (unset("XDG_RUNTIME_DIR") || (unset("WAYLAND_DISPLAY") && !unset("DISPLAY")))) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    return false;
}

std::string no_display_cause() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland)) return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    std::string cause = "no display can be opened (";
    if (x && *x) cause += std::string("DISPLAY=") + x;
    if (x && *x && wayland && *wayland) cause += ", ";
    if (wayland && *wayland) cause += std::string("WAYLAND_DISPLAY=") + wayland;
    return cause + ")";
}

// A lost X display is found inside some Xlib call on this thread, which then calls the I/O error
// handler and ends the process when the handler returns. The handler here never returns: it keeps the
// retrace going by the clock until the program has gone through its own shut-down (the Esc it is given),
// then ends the process with one line and status 1.
constexpr auto LOST_GRACE = std::chrono::seconds(5);

int on_display_lost(void*) {
    if (!g_window) {  // the window is already gone: nothing of ours is left to end
        output_signals_remove_temporaries();
        std::_Exit(1);
    }
    WindowState& w = *g_window;
    esc_tap();
    const PaceClock::time_point end = PaceClock::now() + LOST_GRACE;
    const auto period = w.pacer.period > PaceClock::duration::zero() ? w.pacer.period : std::chrono::milliseconds(16);
    PaceClock::time_point next = PaceClock::now();
    while (!machine_program_finished() && PaceClock::now() < end) {
        machine_retrace_begin();
        next += period;
        std::this_thread::sleep_until(next);
    }
    const bool ended = machine_program_finished();
    if (ended) {
        machine_program_join();
        log_close(w);
        machine_reset(MachineClock::virtual_);
    }
    message_begin(w);
    std::fprintf(stderr, "%s: display lost\n", w.title.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no exit hooks: a save the program had under way must not leave its temporary.
    output_signals_remove_temporaries();
    std::_Exit(1);
}

// SDL loads the X library itself; its handler setter is found there rather than linked, so the
// window needs no X library of its own.
void display_loss_watch() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(on_display_lost);
    dlclose(x11);  // SDL still holds it: the handler stays valid
}

void close_window(WindowState& w) {
    for (Pad& p : w.pads) SDL_GameControllerClose(p.controller);
    w.pads.clear();
    destroy_renderer(w);
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    SDL_Quit();
}

// Sleeps until `until`, handling the window's events as they come: a key or a mouse motion reaches the
// machine at once, which ends the program's wait for it, instead of at the next frame. SDL waits on the
// display's connection in whole milliseconds, so the frame may start up to a millisecond off its
// deadline; the deadlines stay absolute (the pacer), so the rate does not drift, and one wake-up a
// frame is enough (waiting whole milliseconds and sleeping the rest woke the window twice).
// With the display's connection at hand, the window sleeps in poll on it and on the picture's descriptor;
// every wake-up first takes what the connection brought (events the X library had already read, during a
// present's round trip, are taken here too, before the next sleep). A game controller is read by SDL
// only when it is asked for events: with one plugged in, the window looks at least once a frame.
void wait_handling_events(WindowState& w, PaceClock::time_point until) {
    if (!w.pads.empty()) until = std::min(until, PaceClock::now() + w.pacer.period);
    for (;;) {
        SDL_Event e;
        if (w.display_fd >= 0)
            while (SDL_PollEvent(&e)) handle_event(w, e);
        // A key-down's text comes with it, as the very next event: once the queue is empty, the press
        // goes to the machine now, not when the wait ends.
        press_flush(w);
        if (w.await_picture && g_picture_pending.load()) return;
        const auto left = until - PaceClock::now();
        if (left <= PaceClock::duration::zero()) return;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
#if defined(__linux__)
        if (w.display_fd >= 0) {
            pollfd fds[2] = {{w.display_fd, POLLIN, 0}, {g_picture_fd, POLLIN, 0}};
            const int n = poll(fds, g_picture_fd >= 0 ? 2 : 1, static_cast<int>(ms));
            if (n > 0 && (fds[1].revents & POLLIN)) {
                uint64_t count;
                [[maybe_unused]] ssize_t r = read(g_picture_fd, &count, sizeof count);
            }
            if (n == 0) return;
            continue;
        }
#endif
        if (!SDL_WaitEventTimeout(&e, static_cast<int>(ms))) return;
        handle_event(w, e);
        while (SDL_PollEvent(&e)) handle_event(w, e);
    }
}

// Minimised or hidden: nothing is presented, and the frames keep the beat by our clock.
bool window_unseen(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

// A present, noted for the pacer (GL's presents say whether they wait for vsync) and in the frame log;
// the rate is of the presents' starts, as one may take a while. Returns when it ended.
PaceClock::time_point present_logged(WindowState& w) {
    const PaceClock::time_point before = PaceClock::now();
    present(w);
    const PaceClock::time_point after = PaceClock::now();
    w.last_present = before;
    if (!w.use_surface) pacer_note_present(w.pacer, before, after);
    log_line(w, "present", w.serial, after);  // the hand-over shown
    return after;
}

// On our own clock (no vsync to wait for: the window's surface) the machine's frames go on by themselves
// at the display's rate (machine_retrace_free_run), and the window sleeps until a new picture is handed
// over, then presents it at once; at most one present a period, so a program that hands over faster is
// shown at the display's rate. So the window wakes for what it shows and for its events only: one
// wake-up a picture, where starting each frame took one a frame more. Under vsync the present's return
// starts each frame (machine_retrace_begin), and a frame without a new picture is still waited for.
PaceClock::time_point present_allowed(const WindowState& w) {
    return w.last_present + w.pacer.period - w.pacer.period / timing::PRESENT_EARLY_DIVISOR;
}

void run_window(WindowState& w) {
    bool own_clock = w.pacer.own_clock;
    bool unseen = false;
    int unchanged = 0;  // host frames in a row with nothing new to draw (vsync)
    const auto period_ns = [&] { return std::chrono::duration_cast<std::chrono::nanoseconds>(w.pacer.period); };
    if (own_clock) machine_retrace_free_run(period_ns());
    while (true) {
        // Unseen, no frame is started either, and the window wakes for its events and now and then for
        // the program's end or a signal.
        const PaceClock::time_point now = PaceClock::now();
        PaceClock::time_point start;
        w.await_picture = false;
        if (unseen) {
            start = now + timing::WINDOW_LOOK;
        } else if (w.pacer.own_clock) {
            if (w.dirty || g_picture_pending.load()) {
                start = std::max(now, present_allowed(w));
            } else {
                start = now + timing::WINDOW_LOOK;
                w.await_picture = true;
            }
        } else {
            start = pacer_next_start(w.pacer, now);  // now, under vsync
        }
        wait_handling_events(w, start);
        w.await_picture = false;

        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(w, e);
        press_flush(w);
        const int signal = w.options.interrupt ? w.options.interrupt() : 0;
        if (signal && !w.closing) ask_to_end(w);
        if (machine_program_finished()) return;
        if (w.closing && PaceClock::now() - w.close_time > CLOSE_GRACE) {
            log_close(w);
            close_window(w);
            message_begin(w);
            std::fflush(stdout);
            std::fflush(stderr);
            output_signals_remove_temporaries();  // a program still inside a save after the grace
            std::_Exit(signal ? 128 + signal : 0);
        }

        if (!w.heard && w.audio.sounding.load() > 0) {
            w.heard = true;
            log_line(w, "audio-sounding", 0, PaceClock::now());
            if (w.log.file) std::fflush(w.log.file);  // rare, and a test waits for it
        }
        if (window_unseen(w.window) != unseen) {
            unseen = !unseen;
            log_line(w, unseen ? "unseen" : "seen", 0, PaceClock::now());
            if (w.log.file) std::fflush(w.log.file);  // rare, and a test waits for it
            if (!unseen) {  // shown again: drawn at once, whatever events came
                w.dirty = true;
                if (w.use_surface) surface_present_invalidate(w.surface);
            } else if (!w.pacer.own_clock) {
                machine_retrace_free_run(period_ns());
            }
        }
        if (unseen) continue;  // the pictures are not even taken; shown again, it draws

        if (w.pacer.own_clock) {
            // A look, or an event: nothing to show yet, or not before the period is over.
            if (!(w.dirty || g_picture_pending.load()) || PaceClock::now() < present_allowed(w)) continue;
            g_picture_pending.store(false);  // before the take: a later hand-over sets it again
            update_picture(w);
            if (!w.dirty) continue;  // the same picture again (a new palette of the same colours)
            present_logged(w);
        } else {
            g_picture_pending.store(false);
            update_picture(w);
            unchanged = w.dirty ? 0 : unchanged + 1;
            PaceClock::time_point frame_start;
            // A new picture, or a window that needs drawing again, is presented; the same picture a
            // few frames more (see IDLE_AFTER).
            if (w.dirty || unchanged < IDLE_AFTER) {
                frame_start = present_logged(w);
            } else {
                frame_start = pacer_idle_start(w.pacer, PaceClock::now());
                wait_handling_events(w, frame_start);
                log_line(w, "idle", 0, frame_start);
            }
            if (!w.pacer.own_clock) {
                machine_retrace_begin();
                // The picture is taken a while after the retrace, once the program it released has
                // handed its frame over (timing::HANDOVER_SETTLE_DIVISOR says why).
                wait_handling_events(w, PaceClock::now() + w.pacer.period / timing::HANDOVER_SETTLE_DIVISOR);
            }
        }

        if (own_clock != w.pacer.own_clock) {
            own_clock = w.pacer.own_clock;
            log_line(w, own_clock ? "pacing-own-clock" : "pacing-vsync", 0, PaceClock::now());
            if (own_clock) machine_retrace_free_run(period_ns());  // under vsync, the next present starts one
        }
    }
}

}  // namespace

int sdl_frontend_main(const char* title, void (*entry)(), const SdlOptions& options) {
    g_window = std::make_unique<WindowState>();
    WindowState& w = *g_window;
    w.title = title ? title : "street";
    w.options = options;
    // The host's own handlers say which signal came; SDL's would only say "quit".
    if (options.interrupt) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "%s: cannot open a window: %s\n", w.title.c_str(), SDL_GetError());
            g_window.reset();
            return 1;
        }
    } else if (!video_open_shown()) {
        std::fprintf(stderr, "%s: cannot open a window: %s; to run without one: streetkit record, or %s --record FILE\n",
                     w.title.c_str(), no_display_cause().c_str(), w.title.c_str());
        SDL_Quit();
        g_window.reset();
        return 1;
    }
    if (!open_window(w)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", w.title.c_str(), SDL_GetError());
        close_window(w);
        g_window.reset();
        return 1;
    }
    // Game controllers are a bonus: without the subsystem the keyboard is all there is. Those plugged in
    // at the start come as added events too.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    pacer_init(w.pacer, display_refresh(w.window));
    // The window's surface has no vsync to wait for: our own clock paces it from the start.
    if (w.use_surface) pacer_use_own_clock(w.pacer, PaceClock::now());
    display_loss_watch();

    machine_reset(MachineClock::real);
    w.mouse = has_pointer();
    machine_mouse_attach(w.mouse);
    const bool sound = w.options.sound && sdl_audio_open(w.audio);
    log_open(w);
    if (w.log.file) {
        std::lock_guard<std::mutex> guard(w.log.lock);
        std::fprintf(w.log.file, "renderer %s\n", w.renderer_name.c_str());
        std::fprintf(w.log.file, "audio %s\n", sound ? w.audio.driver.c_str() : "none");
    }
    g_picture_event = SDL_RegisterEvents(1);
    g_picture_pending.store(false);
#if defined(__linux__)
    w.display_fd = display_connection(w.window);
    if (w.display_fd >= 0) g_picture_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (g_picture_fd < 0) w.display_fd = -1;
#endif
    machine_frame_notify_set(&picture_notify);
    machine_program_start(entry);

    run_window(w);
    machine_frame_notify_set(nullptr);

    machine_program_join();
#if defined(__linux__)
    if (g_picture_fd >= 0) close(g_picture_fd);
    g_picture_fd = -1;
#endif
    int status = machine_program_status();
    sdl_audio_close(w.audio);
    if (w.log.file) {
        std::lock_guard<std::mutex> guard(w.log.lock);
        std::fprintf(w.log.file, "audio-played %llu %llu\n", static_cast<unsigned long long>(w.audio.played.load()),
                     static_cast<unsigned long long>(w.audio.sounding.load()));
    }
    log_close(w);
    // Stops the PIT thread before the process's static objects go away under it.
    machine_reset(MachineClock::virtual_);
    close_window(w);
    g_window.reset();
    return status;
}

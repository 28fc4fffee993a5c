// A program for the gamepad smoke test: it plugs in a virtual game controller of SDL's own before the
// window opens, and from its entry routine works the controller while it prints what the key state shows
// in its frames: "right 1" / "right 0" and "left 1" / "left 0" when those arrows change, "phase N" as it
// goes through its steps (d-pad right held and let go; the stick left and back; d-pad right held and
// the controller unplugged meanwhile; a controller plugged in anew, whose Start ends it as Esc does).
// It waits a number of frames between steps, for the window's thread to pass each change on.
#include <SDL.h>

#include <cstdio>

#include "host/street_run.h"
#include "hw/keyboard.h"
#include "hw/video.h"

namespace {

constexpr int BUTTONS = SDL_CONTROLLER_BUTTON_MAX;
constexpr int AXES = SDL_CONTROLLER_AXIS_MAX;
constexpr int STEP_FRAMES = 20;

SDL_Joystick* attach() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, AXES, BUTTONS, 0);
    return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

int g_index = -1;

void entry() {
    video_enter_graphics();
    keyboard_state_install();
    SDL_Joystick* pad = SDL_JoystickOpen(g_index);
    std::printf("pad %s\n", pad ? "open" : SDL_GetError());
    std::fflush(stdout);
    bool right = false, left = false;
    for (int frame = 1, phase = 0;; ++frame) {
        wait_retrace();
        if (key_down(KEYBOARD_RIGHT) != right) std::printf("right %d\n", (right = !right) ? 1 : 0);
        if (key_down(KEYBOARD_LEFT) != left) std::printf("left %d\n", (left = !left) ? 1 : 0);
        if (frame % STEP_FRAMES == 0 && pad) {
            ++phase;
            std::printf("phase %d\n", phase);
            switch (phase) {
            case 1: SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1); break;
            case 2: SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0); break;
            case 3: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000); break;
            case 4: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -12000); break;  // still held
            case 5: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0); break;
            case 6: SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1); break;
            case 7:
                SDL_JoystickClose(pad);
                SDL_JoystickDetachVirtual(g_index);
                pad = attach();
                break;
            case 8: SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1); break;
            default: break;
            }
        }
        std::fflush(stdout);
        if (keyboard_waiting() && keyboard_read() == 27) break;
    }
    if (pad) SDL_JoystickClose(pad);
    keyboard_state_remove();
    video_set_mode(3);
    std::printf("end\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Plugged in before the window opens its controllers: it comes as an added device.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) g_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, AXES, BUTTONS, 0);
    return street_run(argc, argv, "padkeys", entry);
}

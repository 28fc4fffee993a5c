// The page's keys in the shared table's terms (machine/keymap.h).
#pragma once
#include "machine/keymap.h"

// A key-down's KeyboardEvent.code (the physical key) and .key (what it types on the layout) as a HostKey.
// Letters, digits and brackets are taken from .key, as the layout has them; the keys without a character
// from .code. Unknown keys and modifiers alone give HostKey::none.
HostKey web_host_key(const char* code, const char* key);

// The key's code for the keyboard controller (machine_key_press) from KeyboardEvent.code; 0 for a key the
// PC keyboard lacks.
uint8_t web_key_code(const char* code);

// A gamepad's button in the Gamepad API's standard layout (its index in `buttons`) as the key it stands
// for (machine/keymap.h's pad mapping); 0 for the buttons that stand for none.
uint8_t web_pad_key(int standard_button);

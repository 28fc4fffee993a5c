// The page's keys in the shared table's terms (machine/keymap.h).
#pragma once
#include "machine/keymap.h"

// A key-down's KeyboardEvent.code (the physical key) and .key (what it types on the layout) as a HostKey.
// Letters, digits and brackets are taken from .key, as the layout has them; the keys without a character
// from .code. Unknown keys and modifiers alone give HostKey::none.
HostKey web_host_key(const char* code, const char* key);

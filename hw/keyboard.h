// The keyboard: a buffer of 8-bit characters.
#pragma once
#include <cstdint>

// Never blocks for a key; 1 when a character can be read.
int keyboard_waiting();
// Reads and consumes one character; a key without a character gives 0, then its scan code.
uint8_t keyboard_read();

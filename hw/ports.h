#pragma once
// The port numbers that more than one hardware module programs: the interval timer's channel 2 and
// command port, port 61h (channel 2's gate and the speaker), and the interrupt controller's command
// port with its end-of-interrupt.
#include <cstdint>

constexpr uint16_t PIT_CHANNEL2 = 0x42;
constexpr uint16_t PIT_COMMAND = 0x43;
constexpr uint16_t PORT_B = 0x61;  // bit 0: channel 2's gate; bit 1: the speaker
constexpr uint16_t PIC_COMMAND = 0x20;
constexpr uint8_t END_OF_INTERRUPT = 0x20;

// Program-level services of the host: memory information and ending the program.
#pragma once
#include <cstdint>

// Size in bytes of the largest free memory block the host can give.
uint32_t system_largest_free_block();
// Ends the program with the status, through the host's own shut-down path.
[[noreturn]] void system_exit(int status);

// Puts the hardware modules' own state (timer, mouse record, sound) back to program start. The machine under
// them has machine_reset; a host that runs several programs in one process calls both between runs.
void hw_reset();

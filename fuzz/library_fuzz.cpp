// The data library on any bytes: asset_open (through both loaders) and lib2buf look up entries of a
// library made of the input. A missing entry, a wrong password or a short read ends the program through
// system_exit; each lookup runs as a program on the virtual machine, where that ending unwinds back to
// machine_program_run like any other end. The first input byte picks the password given; the rest is
// the library file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "assets/library.h"
#include "assets/pak_file.h"
#include "assets/sprite_file.h"
#include "fuzz/fuzz_input.h"
#include "hw/system.h"
#include "machine/frontend.h"

namespace {

const char* const PASSWORDS[] = {"", "KEY", "key", "WRONG", "KEYS AND MORE"};

struct Lookup {
    uint32_t size = 0;
    bool returned = false;   // the lookup came back (rather than ending the program)
    bool data = false;
};
Lookup g_lookup;

void open_sprites() {
    Block* slots[200] = {};
    Palette palette{};
    (void)sprites_load(palette, "run.spr", SpriteSet(slots), 0, 199);
    g_lookup.returned = true;
    sprites_free(SpriteSet(slots), 0, 199);
}

void open_picture() {
    block_free(pak_load("street.pak"));
    g_lookup.returned = true;
}

void read_entry() {
    uint8_t* buffer = lib2buf("TRANS.DAT");
    g_lookup.returned = true;
    g_lookup.data = buffer != nullptr;
    g_lookup.size = lib_state().entry_size;
    if (buffer && g_lookup.size) {
        // Touch every byte: the buffer must really hold entry_size bytes.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < g_lookup.size; ++i) sum = uint8_t(sum + buffer[i]);
    }
    std::free(buffer);
}

int run(void (*entry)()) {
    g_lookup = Lookup{};
    const int status = machine_program_run(entry);
    fuzz::require(status == 0 || status == 1, "a status other than 0 or 1");
    fuzz::require((status == 0) == g_lookup.returned, "a lookup neither returned nor ended with status 1");
    fuzz::require(lib_state().stream == nullptr, "the shared stream stayed open");
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine_reset(MachineClock::virtual_);
    // The library's messages go to standard output; the fuzzer's own report goes to standard error.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string lib = fuzz::write("street.lib", data + 1, size - 1);
    lib_set_path(lib.c_str());
    lib_set_password(PASSWORDS[data[0] % (sizeof PASSWORDS / sizeof PASSWORDS[0])]);

    run(open_sprites);
    run(open_picture);
    if (run(read_entry) == 0 && g_lookup.data)
        fuzz::require(g_lookup.size <= size - 1, "lib2buf gave more bytes than the library holds");

    lib_release();
    machine_reset(MachineClock::virtual_);
    return 0;
}

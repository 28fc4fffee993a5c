// Helpers shared by the streetkit subcommands: argument parsing, error reporting, and reading
// sprite files through the system's loader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/sprite_file.h"
#include "files/input.h"
#include "files/output.h"
#include "gfx/block.h"
#include "gfx/palette.h"

// The arguments of one subcommand, split into positionals and the values of options.
struct KitArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name without dashes, value
    std::vector<std::string> flags;                            // options without a value, as given
    bool help = false;
};

// The value of an option, or null when it was not given (the last one wins).
const std::string* kit_args_option(const KitArgs& args, std::string_view name);
// Splits argv[1..argc-1]. Options are "--name VALUE" or "--name=VALUE" and must be one of `valued`;
// options that take no value ("--dither") are one of `flags` ("--flag=VALUE" is refused); "--help"
// and "-h" set `help`; "--" ends the options. On an unknown or incomplete option, returns false with
// a message in `error` that names the option only (never the value that follows it, which may be a
// password).
[[nodiscard]] bool kit_args_parse(int argc, char** argv, const std::vector<std::string_view>& valued,
                                  const std::vector<std::string_view>& flags, KitArgs& args, std::string& error);
// Whether a flag was given.
bool kit_args_flag(const KitArgs& args, std::string_view name);

// A command's start, the same in every command: splits its arguments (kit_args_parse), answers --help
// (kit_help) and refuses a bad option (kit_fail, with " (see --help)" after it when `see_help`).
// Empty when the command goes on with `args`; else the status it returns at once.
[[nodiscard]] std::optional<int> kit_args_take(const char* command, const char* usage, const char* help, int argc,
                                               char** argv, const std::vector<std::string_view>& valued,
                                               const std::vector<std::string_view>& flags, KitArgs& args,
                                               bool see_help = false);

// Prints "streetkit COMMAND: message" and a line end on stderr; returns 1, the failure status.
int kit_fail(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kit_warn(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints the usage line and the description of a command on stdout; returns 0.
int kit_help(const char* command, const char* usage, const char* description);

// A whole file's bytes, read once (a pipe too, up to INPUT_STREAM_CAP: files/input.h); false with a
// message when it cannot be read.
[[nodiscard]] bool kit_file_read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool kit_file_exists(const std::string& path);
// The last component of a path.
std::string kit_base_name(const std::string& path);

// Outputs are files/output.h's: written beside the file and renamed into place once complete.
// A saver that writes by name and cannot see failed writes is checked by reading its file back, which
// only a regular file allows: false when the output is a device or FIFO, whose bytes are gone.
inline bool kit_output_can_read_back(const Output& out) { return !out.direct; }

// Every slot a sprite file can fill (numbers 0..32767), released on destruction.
struct KitSprites {
    std::vector<Block*> slots = std::vector<Block*>(32768, nullptr);
    KitSprites() = default;
    KitSprites(const KitSprites&) = delete;
    KitSprites& operator=(const KitSprites&) = delete;
    ~KitSprites();
    SpriteSet set() { return SpriteSet(slots); }
};

// Reads a whole sprite file with the system's loader; false with the reason when the file is
// missing, not a sprite file or damaged.
[[nodiscard]] bool kit_sprites_load(const std::string& path, Palette& palette, KitSprites& sprites,
                                    std::string& error);
// The same on an input opened already (which may then be read again, as a pipe cannot).
[[nodiscard]] bool kit_sprites_load(const Input& in, Palette& palette, KitSprites& sprites, std::string& error);
// Reads only the palette of a sprite file (the sprites are passed over); same refusals.
[[nodiscard]] bool kit_palette_load(const std::string& path, Palette& palette, std::string& error);

struct BlockDeleter {
    void operator()(Block* b) const { block_free(b); }
};
using BlockHandle = std::unique_ptr<Block, BlockDeleter>;
// A new block holding a copy of the pixels (width * height bytes), or null when out of memory.
[[nodiscard]] BlockHandle kit_block_from_pixels(int32_t width, int32_t height, const uint8_t* pixels);
// Whether two blocks have the same size and pixels.
bool kit_blocks_equal(const Block* a, const Block* b);

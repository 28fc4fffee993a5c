// Helpers shared by the streetkit subcommands.
#include "tools/streetkit/kit_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "assets/sprite_file.h"

namespace {

// The line goes out in three writes: the prefix, the formatted message, the line end. `ap` is used
// up by the one vfprintf, and the caller that started it must end it.
void vreport(const char* command, const char* kind, const char* format, va_list ap) {
    std::fprintf(stderr, "streetkit %s: %s", command, kind);
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
}

}  // namespace

// Parsing comes first, so a bad option beats --help: "--help --bogus" fails with status 1 and
// prints no help. `args` should arrive empty, because the parser appends to it and clears nothing.
std::optional<int> kit_args_take(const char* command, const char* usage, const char* help, int argc, char** argv,
                                 const std::vector<std::string_view>& valued,
                                 const std::vector<std::string_view>& flags, KitArgs& args, bool see_help) {
    std::string error;
    // The message is passed as an argument to a fixed format, so a '%' typed in an option name is
    // printed as it is.
    if (!kit_args_parse(argc, argv, valued, flags, args, error))
        return kit_fail(command, see_help ? "%s (see --help)" : "%s", error.c_str());
    if (args.help) return kit_help(command, usage, help);
    return std::nullopt;
}

bool kit_args_flag(const KitArgs& args, std::string_view name) {
    return std::find(args.flags.begin(), args.flags.end(), name) != args.flags.end();
}

bool kit_args_parse(int argc, char** argv, const std::vector<std::string_view>& valued,
                    const std::vector<std::string_view>& flags, KitArgs& args, std::string& error) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // An empty argument and a lone "-" are shorter than two characters and so count as
        // positionals. After "--" everything does, which is the only way to pass a positional such
        // as "-5".
        if (options_done || a.size() < 2 || a[0] != '-') {
            args.positional.emplace_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            args.help = true;
            continue;
        }
        if (a.substr(0, 2) != "--") {
            error = "unknown option '" + std::string(a) + "'";
            return false;
        }
        std::string_view name = a.substr(2);
        std::string_view value;
        bool has_value = false;
        // The split is at the first '=', so "--out=a=b" gives the name "out" and the value "a=b".
        // "--out=" gives an empty value, which still counts as given.
        if (auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        bool flag = false;
        for (auto f : flags)
            flag = flag || f == name;
        // Flags are looked up before valued options, so a name in both lists would act as a flag
        // and never take the next argument.
        if (flag) {
            if (has_value) {
                error = "option '--" + std::string(name) + "' takes no value";
                return false;
            }
            args.flags.emplace_back(name);
            continue;
        }
        bool known = false;
        for (auto v : valued)
            known = known || v == name;
        if (!known) {
            error = "unknown option '--" + std::string(name) + "'";
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                error = "option '--" + std::string(name) + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: in "--check --help" the value is
            // "--help" and `help` stays unset. Advancing `i` keeps the value from being parsed
            // again as an argument.
            value = argv[++i];
        }
        args.options.emplace_back(std::string(name), std::string(value));
    }
    return true;
}

// The loop runs to the end instead of stopping at a match, which makes the last one win. The
// pointer leads into `args.options`, so it holds only while `args` lives and that vector is not
// changed.
const std::string* kit_args_option(const KitArgs& args, std::string_view name) {
    const std::string* found = nullptr;
    for (const auto& [n, v] : args.options)
        if (n == name)
            found = &v;
    return found;
}

int kit_fail(const char* command, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport(command, "", format, ap);
    va_end(ap);
    return 1;
}

void kit_warn(const char* command, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vreport(command, "warning: ", format, ap);
    va_end(ap);
}

// The description must bring its own final line end, as none is added here.
int kit_help(const char* command, const char* usage, const char* description) {
    std::printf("usage: streetkit %s %s\n\n%s", command, usage, description);
    return 0;
}

bool kit_file_read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    Input in;
    if (!input_open(in, path, error)) return false;
    if (in.directory) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    // Until here a failure leaves the caller's `bytes` as they were; a failure further down does
    // not, and may leave a partly filled buffer.
    bytes.clear();
    // The size is known before the read, so a huge file is refused before anything is allocated.
    try {
        bytes.resize(size_t(in.size));
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read the " + std::to_string(in.size) + " bytes of " + path;
        return false;
    }
    size_t done = 0;
    // pread may return fewer bytes than asked for, so each round continues at offset `done`. An
    // interrupted call is repeated, and a return of 0 before the expected size means the file
    // shrank after it was opened. An empty file skips the loop and succeeds.
    while (done < bytes.size()) {
        const ssize_t n = pread(in.fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "it became shorter");
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// True for anything stat can reach, a directory included; false for every stat failure, not only a
// missing file.
bool kit_file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A path that ends in '/' gives an empty name: "a/b/" yields "", while "a/b" yields "b".
std::string kit_base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With the 32768 slots made at construction the last index is 32767, the largest int16_t. Growing
// `slots` would make this cast wrap to a negative number.
KitSprites::~KitSprites() {
    sprites_free(set(), 0, static_cast<int16_t>(slots.size() - 1));
}

namespace {

// Loads slots first..last; the reason of a refusal comes from the loader's status.
// The input is opened once, by the caller, for a precise reason when it cannot be; the loader reads the
// same file through its descriptor (a pipe having been read into memory).
bool sprites_load_checked(const Input& in, Palette& palette, SpriteSet set, uint16_t first, int16_t last,
                          std::string& error) {
    const std::string& path = in.path;
    // A nonzero return is reported as a failed open without asking for the status. Otherwise the
    // status tells the outcome, and it must be read before another load replaces it. Messages use
    // `in.path`, the loader `in.name`.
    if (sprites_load(palette, in.name.c_str(), set, first, last) != 0) {
        error = "cannot open " + path;
        return false;
    }
    switch (sprites_load_status()) {
    case SpriteLoadStatus::OK:
        return true;
    case SpriteLoadStatus::CANNOT_OPEN:
        error = "cannot open " + path;
        break;
    case SpriteLoadStatus::NOT_SPRITE_FILE:
        error = path + " is not a sprite file (no \" Sprite File \" signature)";
        break;
    case SpriteLoadStatus::TRUNCATED:
        error = path + " is damaged: it ends before its last sprite";
        break;
    case SpriteLoadStatus::BAD_SIZE:
        error = path + " is damaged: a sprite is wider or higher than 32767";
        break;
    case SpriteLoadStatus::OUT_OF_MEMORY:
        error = "out of memory reading " + path;
        break;
    }
    return false;
}

}  // namespace

bool kit_sprites_load(const Input& in, Palette& palette, KitSprites& sprites, std::string& error) {
    return sprites_load_checked(in, palette, sprites.set(), 0, static_cast<int16_t>(sprites.slots.size() - 1), error);
}

bool kit_sprites_load(const std::string& path, Palette& palette, KitSprites& sprites, std::string& error) {
    Input in;
    return input_open(in, path, error) && kit_sprites_load(in, palette, sprites, error);
}

bool kit_palette_load(const std::string& path, Palette& palette, std::string& error) {
    Input in;
    // The range 1..0 is empty, so no slot is asked for; the single null entry only gives the
    // SpriteSet an array to refer to.
    Block* none[1] = {nullptr};
    return input_open(in, path, error) && sprites_load_checked(in, palette, SpriteSet(none), 1, 0, error);
}

BlockHandle kit_block_from_pixels(int32_t width, int32_t height, const uint8_t* pixels) {
    // The range is checked before the casts to int16_t below, where 32768 would turn into -32768.
    // A size out of range therefore returns null too, just like a lack of memory.
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return nullptr;
    BlockHandle b(block_new(static_cast<int16_t>(width), static_cast<int16_t>(height)));
    // With a zero width or height nothing is copied, so `pixels` may then be null.
    if (b && width > 0 && height > 0)
        std::memcpy(block_pixels(b.get()), pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
    return b;
}

bool kit_blocks_equal(const Block* a, const Block* b) {
    // Sizes must match before the pixels are compared, since memcmp reads `n` bytes from both
    // blocks. Equal byte counts would not be enough: 2 x 6 and 3 x 4 both hold 12.
    if (block_width(a) != block_width(b) || block_height(a) != block_height(b))
        return false;
    size_t n = static_cast<size_t>(block_width(a)) * block_height(a);
    return n == 0 || std::memcmp(block_pixels(a), block_pixels(b), n) == 0;
}

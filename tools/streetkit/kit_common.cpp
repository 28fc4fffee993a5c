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

#include "assets/sprite_file.h"

namespace {

void vreport(const char* command, const char* kind, const char* format, va_list ap) {
    std::fprintf(stderr, "streetkit %s: %s", command, kind);
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
}

// The permissions a newly created file gets: those of the file it replaces, or 0666 less the umask.
mode_t output_mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool kit_args_parse(int argc, char** argv, std::initializer_list<std::string_view> valued, KitArgs& args,
                    std::string& error) {
    return kit_args_parse(argc, argv, valued, {}, args, error);
}

bool kit_args_flag(const KitArgs& args, std::string_view name) {
    return std::find(args.flags.begin(), args.flags.end(), name) != args.flags.end();
}

bool kit_args_parse(int argc, char** argv, std::initializer_list<std::string_view> valued,
                    std::initializer_list<std::string_view> flags, KitArgs& args, std::string& error) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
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
        if (auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        bool flag = false;
        for (auto f : flags)
            flag = flag || f == name;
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
            value = argv[++i];
        }
        args.options.emplace_back(std::string(name), std::string(value));
    }
    return true;
}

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

int kit_help(const char* command, const char* usage, const char* description) {
    std::printf("usage: streetkit %s %s\n\n%s", command, usage, description);
    return 0;
}

bool kit_file_read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FileHandle f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(f.get())) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool kit_file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string kit_base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

KitOutput::~KitOutput() {
    if (!temp_path.empty() && !committed)
        unlink(temp_path.c_str());
}

bool kit_output_begin(KitOutput& out, const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a directory";
        return false;
    }
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    fchmod(fd, output_mode(path));
    close(fd);
    out.path = path;
    out.temp_path = name.data();
    out.committed = false;
    return true;
}

bool kit_output_commit(KitOutput& out, std::string& error) {
    if (std::rename(out.temp_path.c_str(), out.path.c_str()) != 0) {
        error = "cannot write " + out.path + ": " + std::strerror(errno);
        return false;
    }
    out.committed = true;
    return true;
}

bool kit_output_write(const std::string& path, const uint8_t* data, size_t size, std::string& error) {
    KitOutput out;
    if (!kit_output_begin(out, path, error))
        return false;
    FILE* f = std::fopen(out.temp_path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        if (!saved)
            saved = errno ? errno : EIO;
        error = "cannot write " + path + ": " + std::strerror(saved);
        return false;
    }
    return kit_output_commit(out, error);
}

KitSprites::~KitSprites() {
    sprites_free(set(), 0, static_cast<int16_t>(slots.size() - 1));
}

namespace {

// Loads slots first..last; the reason of a refusal comes from the loader's status.
bool sprites_load_checked(const std::string& path, Palette& palette, SpriteSet set, uint16_t first, int16_t last,
                          std::string& error) {
    // Open it once ourselves for a precise reason when it cannot be read at all.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
    } else {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (sprites_load(palette, path.c_str(), set, first, last) != 0) {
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

bool kit_sprites_load(const std::string& path, Palette& palette, KitSprites& sprites, std::string& error) {
    return sprites_load_checked(path, palette, sprites.set(), 0, static_cast<int16_t>(sprites.slots.size() - 1),
                                error);
}

bool kit_palette_load(const std::string& path, Palette& palette, std::string& error) {
    Block* none[1] = {nullptr};
    return sprites_load_checked(path, palette, SpriteSet(none), 1, 0, error);
}

BlockHandle kit_block_from_pixels(int32_t width, int32_t height, const uint8_t* pixels) {
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return nullptr;
    BlockHandle b(block_new(static_cast<int16_t>(width), static_cast<int16_t>(height)));
    if (b && width > 0 && height > 0)
        std::memcpy(block_pixels(b.get()), pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
    return b;
}

bool kit_blocks_equal(const Block* a, const Block* b) {
    if (block_width(a) != block_width(b) || block_height(a) != block_height(b))
        return false;
    size_t n = static_cast<size_t>(block_width(a)) * block_height(a);
    return n == 0 || std::memcmp(block_pixels(a), block_pixels(b), n) == 0;
}

// streetkit lib pack / list / extract: data libraries that asset_open and lib2buf read.
//
// Layout (little-endian; see assets/library_format.h, shared with the reader and the writer):
//   header  offset 0, 2 bytes    not interpreted by the reader
//           offset 2, 4 bytes    key seed, signed
//           offset 6, 15 bytes   scrambled password, in capitals, padded with spaces
//   entry   offset 0, 1 byte     name length L, 0..12
//           offset 1, 12 bytes   scrambled name (first L bytes)
//           offset 13, 2 bytes   not interpreted
//           offset 15, 4 bytes   D, the data size
//           offset 19, D bytes   the stored file, unchanged
//
// The password: the --password option, else the environment variable STREETKIT_PASSWORD (so that
// it can stay out of shell history), else none. "--password=" given empty means none, whatever the
// variable holds. The reader compares passwords in capitals, so they do not depend on case. The
// password is never printed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "assets/library.h"
#include "assets/library_format.h"
#include "assets/library_write.h"
#include "tools/streetkit/commands.h"
#include "tools/streetkit/kit_common.h"

namespace {

constexpr const char* PASSWORD_VARIABLE = "STREETKIT_PASSWORD";

constexpr const char* PACK_USAGE = "pack OUT.lib [--password P] FILE...";
constexpr const char* LIST_USAGE = "list LIB";
constexpr const char* EXTRACT_USAGE = "extract LIB NAME OUT [--password P]";
constexpr const char* LIB_USAGE =
    "pack OUT.lib [--password P] FILE...\n       streetkit lib list LIB\n"
    "       streetkit lib extract LIB NAME OUT [--password P]";
constexpr const char* LIB_HELP =
    "pack     makes a library of the files, each an entry named by its base name (at most 12\n"
    "         bytes; names are stored in capitals and found whatever their case).\n"
    "list     prints whether the library has a password, then each entry's name and size.\n"
    "extract  writes the entry NAME to OUT, read the way the programs read it.\n"
    "\n"
    "The password (at most 15 bytes, no spaces, any case) comes from --password or, when\n"
    "that is not given, from the environment variable STREETKIT_PASSWORD; it is never printed.\n"
    "An empty --password= means no password. A library without a password opens with any.\n"
    "The password given, in capitals, need only begin with the library's: the reader compares\n"
    "as many characters as the library's password has.\n";

std::string password_of(const KitArgs& args) {
    if (const std::string* p = kit_args_option(args, "password"))
        return *p;
    if (const char* env = std::getenv(PASSWORD_VARIABLE))
        return env;
    return {};
}

uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// ---------------------------------------------------------------------------------------------
// pack

int lib_pack(const KitArgs& args) {
    const char* name = "lib pack";
    std::string error;
    if (args.positional.size() < 3)
        return kit_fail(name, "expected a library and at least one file (usage: streetkit lib %s)", PACK_USAGE);
    const std::string& out_path = args.positional[1];
    const std::string password = password_of(args);

    std::vector<std::string> names;
    std::set<std::string> taken;  // in capitals: the reader finds names whatever their case
    for (size_t i = 2; i < args.positional.size(); ++i) {
        std::string base = kit_base_name(args.positional[i]);
        if (base.empty() || base.size() > static_cast<size_t>(LIB_NAME_MAX))
            return kit_fail(name, "%s: an entry name has 1 to %d bytes (a character outside ASCII takes more than "
                            "one); '%s' has %zu", args.positional[i].c_str(), LIB_NAME_MAX, base.c_str(), base.size());
        std::string upper = base;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        if (!taken.insert(upper).second)
            return kit_fail(name, "two files are named %s: only the first could ever be read", upper.c_str());
        names.push_back(base);
    }

    std::vector<std::vector<uint8_t>> contents(names.size());
    std::vector<LibraryEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!kit_file_read(args.positional[i + 2], contents[i], error))
            return kit_fail(name, "%s", error.c_str());
        entries.push_back(LibraryEntry{names[i], contents[i]});
    }

    Output out;
    if (!output_begin(out, out_path, OutputOpen::by_name, error))
        return kit_fail(name, "%s", error.c_str());
    switch (lib_write(output_name(out).c_str(), password.empty() ? nullptr : password.c_str(), entries)) {
    case LibWriteResult::OK:
        break;
    case LibWriteResult::CANNOT_CREATE:
        return kit_fail(name, "cannot create %s", out_path.c_str());
    case LibWriteResult::WRITE_FAILED:
        return kit_fail(name, "cannot write %s", out_path.c_str());
    case LibWriteResult::NAME_TOO_LONG:
        return kit_fail(name, "an entry name is longer than %d bytes", LIB_NAME_MAX);
    case LibWriteResult::BAD_NAME:
        return kit_fail(name, "an entry name holds a zero byte");
    case LibWriteResult::PASSWORD_TOO_LONG:
        return kit_fail(name, "the password is %zu bytes long; a library holds at most %d (a character outside "
                        "ASCII takes more than one)", password.size(), LIB_PASSWORD_MAX);
    case LibWriteResult::BAD_PASSWORD:
        return kit_fail(name, "the password holds a space (the reader would end it there)");
    case LibWriteResult::TOO_LARGE:
        return kit_fail(name, "too large: an entry is limited to 4 GiB - 1, the library to 2 GiB - 1");
    }
    if (!output_commit(out, error))
        return kit_fail(name, "%s", error.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// list

// Whether the reader accepts an empty password: the password check of the reader, on the header's
// bytes as the reader keeps them (copied up to the first zero byte, zeros after).
bool opens_without_password(const uint8_t* header) {
    uint8_t stored[16] = {};
    for (int j = 0; j < LIB_PASSWORD_MAX && header[6 + j] != 0; ++j)
        stored[j] = header[6 + j];
    int32_t state = static_cast<int32_t>(read_u32(header + 2));
    uint8_t d[16];
    bool all_spaces = true;
    for (int j = 0; j < 16; ++j) {
        d[j] = static_cast<uint8_t>(stored[j] - (lib_key_step(state) & 0xFF));
        all_spaces = all_spaces && d[j] == ' ';
    }
    if (all_spaces)
        return true;
    for (int j = 0; d[j] != ' ' && j < LIB_PASSWORD_MAX; ++j)
        if (d[j] != 0)  // the empty password holds zero bytes
            return false;
    return true;
}

// An entry's name as the reader sees it when it compares names.
std::string descrambled_name(const uint8_t* head, int32_t seed) {
    int32_t state = seed;
    int length = std::min<int>(head[0], LIB_NAME_MAX);
    std::string out;
    for (int i = 0; i < length; ++i) {
        int32_t key = static_cast<int16_t>(lib_key_step(state) & 0xFFFF);
        int32_t c = static_cast<int32_t>(head[1 + i]) - key;
        if (c >= 97 && c <= 122)
            c -= 32;
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// Why the bytes cannot be a data library, or empty when they can. The header has no signature, so
// the first whole entry head decides: the writer makes names of 1 to 12 printable characters and entries that
// the file holds. Damage after a whole first entry is reported entry by entry instead.
// `first` holds the file's first bytes (its header and first entry head, as far as the file has them);
// `size` is the whole file's.
std::string not_a_library_reason(std::span<const uint8_t> first, uint64_t size) {
    if (size < static_cast<uint64_t>(LIB_HEADER_SIZE))
        return "shorter than the " + std::to_string(LIB_HEADER_SIZE) + "-byte header";
    const uint64_t rest = size - LIB_HEADER_SIZE;
    // No entry, or bytes too few for a head: the reader sees a library of no entries (list tells of
    // the bytes left over).
    if (rest < static_cast<uint64_t>(LIB_ENTRY_HEAD_SIZE) ||
        first.size() < static_cast<size_t>(LIB_HEADER_SIZE + LIB_ENTRY_HEAD_SIZE))
        return {};
    const uint8_t* head = first.data() + LIB_HEADER_SIZE;
    if (head[0] < 1 || head[0] > LIB_NAME_MAX)
        return "the first entry's name would have " + std::to_string(head[0]) + " characters, not 1 to " +
               std::to_string(LIB_NAME_MAX);
    for (char c : descrambled_name(head, static_cast<int32_t>(read_u32(first.data() + 2))))
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127)
            return "the first entry's name is not text";
    const uint32_t entry_size = read_u32(head + 15);
    if (entry_size > rest - LIB_ENTRY_HEAD_SIZE)
        return "the first entry would hold " + std::to_string(entry_size) + " bytes, the file has " +
               std::to_string(rest - LIB_ENTRY_HEAD_SIZE) + " after its head";
    return {};
}

int lib_list(const KitArgs& args) {
    const char* name = "lib list";
    std::string error;
    if (args.positional.size() != 2)
        return kit_fail(name, "expected one library (usage: streetkit lib %s)", LIST_USAGE);
    const std::string& path = args.positional[1];
    // Only the heads are read: the data between them is passed over, so the time and memory taken do
    // not grow with the entries' sizes.
    Input in;
    if (!input_open(in, path, error))
        return kit_fail(name, "%s", error.c_str());
    if (in.directory)
        return kit_fail(name, "%s is a directory, not a library", path.c_str());
    const uint64_t file_size = in.size;
    auto read_at = [&](uint64_t at, uint8_t* to, size_t n) {
        return at + n <= file_size && pread(in.fd, to, n, off_t(at)) == ssize_t(n);
    };
    uint8_t first[LIB_HEADER_SIZE + LIB_ENTRY_HEAD_SIZE] = {};
    const size_t got = size_t(std::min<uint64_t>(file_size, sizeof first));
    if (!read_at(0, first, got))
        return kit_fail(name, "cannot read %s", path.c_str());
    const std::string why = not_a_library_reason(std::span<const uint8_t>(first, got), file_size);
    if (!why.empty())
        return kit_fail(name, "%s: not a data library (%s)", path.c_str(), why.c_str());
    const uint8_t* header = first;
    const int32_t seed = static_cast<int32_t>(read_u32(header + 2));

    std::printf("%s: %s\n", path.c_str(), opens_without_password(header) ? "no password" : "password set");
    // The entries end where a whole head can no longer be read, as in the reader.
    uint64_t pos = LIB_HEADER_SIZE;
    bool damaged = false;
    uint8_t head[LIB_ENTRY_HEAD_SIZE];
    while (read_at(pos, head, sizeof head)) {
        uint32_t size = read_u32(head + 15);
        std::string entry = descrambled_name(head, seed);
        for (char& c : entry)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127)
                c = '?';  // keep the terminal sane on a damaged or foreign library
        uint64_t data = pos + LIB_ENTRY_HEAD_SIZE;
        uint64_t present = std::min<uint64_t>(size, file_size - data);
        std::printf("%-12s %10u\n", entry.c_str(), size);
        if (head[0] > LIB_NAME_MAX) {
            kit_warn(name, "%s is damaged: an entry's name length is %u", path.c_str(), head[0]);
            damaged = true;
        }
        if (present < size) {
            kit_warn(name, "%s is damaged: entry %s holds %llu of its %u bytes", path.c_str(), entry.c_str(),
                     static_cast<unsigned long long>(present), size);
            damaged = true;
            break;
        }
        pos = data + size;
    }
    if (pos < file_size && !damaged)
        kit_warn(name, "%s: %llu bytes after the last entry are not part of any", path.c_str(),
                 static_cast<unsigned long long>(file_size - pos));
    return damaged ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// extract

int lib_extract(const KitArgs& args) {
    const char* name = "lib extract";
    std::string error;
    if (args.positional.size() != 4)
        return kit_fail(name, "expected a library, an entry name and an output (usage: streetkit lib %s)",
                        EXTRACT_USAGE);
    const std::string& path = args.positional[1];
    const std::string& entry = args.positional[2];
    const std::string& out_path = args.positional[3];
    const std::string password = password_of(args);

    // A file too short to hold the header would get the reader's "Cannot find library file", which
    // sounds like a missing file: say what it is instead. A library that cannot be opened at all is
    // left to the reader, whose message says so.
    Input in;
    const bool opened = input_open(in, path, error);
    struct stat st;
    if (!opened && lstat(path.c_str(), &st) == 0)
        return kit_fail(name, "%s", error.c_str());
    if (opened && in.directory)
        return kit_fail(name, "%s is a directory, not a library", path.c_str());
    if (opened && in.size < static_cast<uint64_t>(LIB_HEADER_SIZE))
        return kit_fail(name, "%s: not a data library (%s)", path.c_str(),
                        not_a_library_reason({}, in.size).c_str());
    // lib2buf itself ends the program, with the reader's own message on stdout and status 1,
    // when the library cannot be read, the entry is missing or the password is wrong; nothing has
    // been written by then.
    lib_set_path(opened ? in.name.c_str() : path.c_str());
    lib_set_password(password.c_str());
    uint8_t* data = lib2buf(entry.c_str());
    const uint32_t size = lib_state().entry_size;
    lib_release();
    if (!data && size > 0)
        return kit_fail(name, "not enough memory for the %u bytes of %s", size, entry.c_str());
    bool ok = output_write(out_path, std::span<const uint8_t>(data, data ? size : 0), error);
    std::free(data);
    if (!ok)
        return kit_fail(name, "%s", error.c_str());
    return 0;
}

int cmd_lib(int argc, char** argv) {
    KitArgs args;
    if (const std::optional<int> done = kit_args_take("lib", LIB_USAGE, LIB_HELP, argc, argv,
                                                        {"password"}, {}, args))
        return *done;
    std::string error;
    const std::string action = args.positional.empty() ? "" : args.positional[0];
    if (action == "pack")
        return lib_pack(args);
    if (action == "extract")
        return lib_extract(args);
    if (kit_args_option(args, "password"))
        return kit_fail("lib", "--password applies to pack and extract only");
    if (action == "list")
        return lib_list(args);
    return kit_fail("lib", "expected pack, list or extract ('streetkit lib --help' tells more)");
}

const CommandRegistration reg_lib{"lib", "pack|list|extract ...", "make, list and read data libraries", cmd_lib};

}  // namespace

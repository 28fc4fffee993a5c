// table_file_load on any bytes: the table is filled only from a file of exactly the size asked for,
// and is left as it was otherwise. The first input byte picks the size: the programs' 65536, or
// 1 + the byte (so small inputs reach the exact, short and long cases of every size).
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tables/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t want = data[0] == 0 ? TRANSLUCENCY_TABLE_SIZE : int32_t(data[0]);
    const std::string in = fuzz::write("trans.dat", data + 1, size - 1);
    std::vector<uint8_t> table(size_t(want), 0xA5);
    const int got = table_file_load(in.c_str(), table.data(), want);
    if (size - 1 == size_t(want)) {
        fuzz::require(got == 1, "a file of exactly the size was refused");
        fuzz::require(std::memcmp(table.data(), data + 1, size_t(want)) == 0, "the table differs from the file");
    } else {
        fuzz::require(got == 0, "a file of another size was accepted");
        for (uint8_t v : table) fuzz::require(v == 0xA5, "a refused file changed the table");
    }
    return 0;
}

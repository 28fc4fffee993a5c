// The picture file: exact encodings, round trips and damaged files.
#include <cstring>
#include <memory>

#include "asset_test_util.h"
#include "assets/pak_file.h"

namespace {

// Lets a unique_ptr give a Block back through block_free instead of delete. A unique_ptr doesn't
// call its deleter when it holds null, so a failed load can be wrapped as it is.
struct BlockDeleter {
    void operator()(Block* b) const { block_free(b); }
};
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

// The caller owns the Block through BlockPtr. A non-empty pixels must hold no more than w * h
// bytes, as the copy takes its length from the vector and not from the Block; an empty one leaves
// the pixels as block_new made them. Both sizes are narrowed to int16_t.
BlockPtr make_block(int w, int h, const Bytes& pixels) {
    BlockPtr b(block_new(static_cast<int16_t>(w), static_cast<int16_t>(h)));
    EXPECT_NE(b, nullptr);
    if (b && !pixels.empty())
        std::memcpy(block_pixels(b.get()), pixels.data(), pixels.size());
    return b;
}

// Copies width * height bytes, rows back to back without padding, so that two pictures compare as
// plain vectors.
Bytes pixels_of(const Block* b) {
    const uint8_t* p = block_pixels(b);
    return Bytes(p, p + size_t(b->width) * b->height);
}

Bytes repeat(size_t n, uint8_t c) { return Bytes(n, c); }

// n pixels in which no two neighbours are equal.
Bytes distinct_row(size_t n) {
    Bytes r;
    // The values go 0 to 250 and start again at 0, so the pixels on both sides of the wrap differ
    // too.
    for (size_t i = 0; i < n; ++i)
        r.push_back(static_cast<uint8_t>(i % 251));
    return r;
}

// Width, then height, two bytes each with the low byte first: 300 is stored as 44, 1, since 300 =
// 1 * 256 + 44.
Bytes header(unsigned w, unsigned h) {
    Bytes b;
    put16(b, w);
    put16(b, h);
    return b;
}

class PakFileTest : public TempDirTest {};

// One row and the tokens it must become. A token starts with two bytes: a count from 1 to 255 and
// a colour make a run; 0 and a count of 2 or more make a literal, with that many pixels behind it.
// 0, 1 is the end token and 0, 0 an empty one.
struct RowCase {
    const char* what;
    Bytes row;
    Bytes tokens;  // without the end token
};

// Saves each row as a picture one pixel high and compares the whole file, so a different but
// equally loadable choice of tokens fails as well.
TEST_F(PakFileTest, RowsEncodeToTheExactTokens) {
    // A count is one byte, so 300 unlike pixels need two literals: 0, 255 with the first 255
    // pixels, then 0, 45 with the rest.
    Bytes lit300 = {0, 255};
    Bytes row300 = distinct_row(300);
    lit300.insert(lit300.end(), row300.begin(), row300.begin() + 255);
    lit300.push_back(0);
    lit300.push_back(45);
    lit300.insert(lit300.end(), row300.begin() + 255, row300.end());

    // In the first case 5 5 5 becomes the run 3, 5; 7 8 becomes the literal 0, 2, 7, 8, which
    // stops because 9 9 is a pair; and 9 9 becomes 2, 9. Runs over 255 are split with the full
    // token first, so 257 pixels give 255 and then 2.
    const RowCase cases[] = {
        {"run, literal, run", {5, 5, 5, 7, 8, 9, 9}, {3, 5, 0, 2, 7, 8, 2, 9}},
        {"pixel before a pair is a run of 1", {1, 2, 2}, {1, 1, 2, 2}},
        {"literal ends before a pair", {1, 2, 3, 4, 4}, {0, 3, 1, 2, 3, 2, 4}},
        {"lone pixel", {7}, {1, 7}},
        {"two different pixels join as a literal", {1, 2}, {0, 2, 1, 2}},
        {"pair then lone pixel", {4, 4, 9}, {2, 4, 1, 9}},
        {"run of 255", repeat(255, 6), {255, 6}},
        {"run of 256", repeat(256, 6), {255, 6, 1, 6}},
        {"run of 257", repeat(257, 6), {255, 6, 2, 6}},
        {"run of 510", repeat(510, 6), {255, 6, 255, 6}},
        {"literal of 300 splits at 255", row300, lit300},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        BlockPtr b = make_block(int(c.row.size()), 1, c.row);
        ASSERT_EQ(pak_save(path("row.pak").c_str(), b.get()), 0);
        Bytes expected = header(unsigned(c.row.size()), 1);
        append(expected, c.tokens);
        append(expected, {0, 1});
        EXPECT_EQ(read_bytes(path("row.pak")), expected);
    }
}

TEST_F(PakFileTest, EveryRowIsEncodedByItself) {
    // 3x3 of one colour: a token per row, never one run of 9.
    BlockPtr b = make_block(3, 3, repeat(9, 4));
    ASSERT_EQ(pak_save(path("a.pak").c_str(), b.get()), 0);
    Bytes expected = header(3, 3);
    append(expected, {3, 4, 3, 4, 3, 4, 0, 1});
    EXPECT_EQ(read_bytes(path("a.pak")), expected);

    // A literal stops at the row's end too: rows 1 2 / 3 4.
    b = make_block(2, 2, {1, 2, 3, 4});
    ASSERT_EQ(pak_save(path("b.pak").c_str(), b.get()), 0);
    expected = header(2, 2);
    append(expected, {0, 2, 1, 2, 0, 2, 3, 4, 0, 1});
    EXPECT_EQ(read_bytes(path("b.pak")), expected);

    // The pixels after a row's end are not part of the row: 1 2 followed by the row 2 2 still
    // ends in a literal of two, and so does the last row 3 0, followed by the spare byte 0.
    b = make_block(2, 3, {1, 2, 2, 2, 3, 0});
    ASSERT_EQ(pak_save(path("c.pak").c_str(), b.get()), 0);
    expected = header(2, 3);
    // Row by row: 1 2 gives 0, 2, 1, 2; 2 2 gives 2, 2; 3 0 gives 0, 2, 3, 0. An encoder that
    // looked past the first row's end would see 2 2 as a pair and write 1, 1, 1, 2 for the first
    // row instead.
    append(expected, {0, 2, 1, 2, 2, 2, 0, 2, 3, 0, 0, 1});
    EXPECT_EQ(read_bytes(path("c.pak")), expected);
}

TEST_F(PakFileTest, SmallestBlocks) {
    BlockPtr one = make_block(1, 1, {200});
    ASSERT_EQ(pak_save(path("one.pak").c_str(), one.get()), 0);
    // One pixel gives four bytes of size, the run 1, 200 and the end token.
    EXPECT_EQ(read_bytes(path("one.pak")), (Bytes{1, 0, 1, 0, 1, 200, 0, 1}));

    // A height of 0 is allowed while a width of 0 is not, as the next test shows. There are no
    // rows, so the end token follows the header at once, and loading gives a Block without pixels
    // rather than null.
    BlockPtr flat = make_block(300, 0, {});
    ASSERT_EQ(pak_save(path("flat.pak").c_str(), flat.get()), 0);
    EXPECT_EQ(read_bytes(path("flat.pak")), (Bytes{44, 1, 0, 0, 0, 1}));
    BlockPtr back(pak_load(path("flat.pak").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 300);
    EXPECT_EQ(back->height, 0);
}

TEST_F(PakFileTest, SaveRefusesWhatTheFormatCannotHoldAndWritesNothing) {
    struct Case {
        int w, h;
        int result;
    } cases[] = {{0, 5, 1}, {0, 0, 1}, {1601, 1, 1}, {1600, 1, 0}};
    // The widest row that can be saved is 1600: 1601 returns 1 and leaves no file behind, 1600
    // returns 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // A file left from an earlier case would make the check for existence below meaningless.
        std::filesystem::remove(path("x.pak"));
        BlockPtr b = make_block(c.w, c.h, {});
        EXPECT_EQ(pak_save(path("x.pak").c_str(), b.get()), c.result);
        EXPECT_EQ(std::filesystem::exists(path("x.pak")), c.result == 0);
    }
}

TEST_F(PakFileTest, SaveToAnUncreatableFileReturns1) {
    BlockPtr b = make_block(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(pak_save(path("no/such/dir.pak").c_str(), b.get()), 1);
}

// Here the file opens and the writing fails, unlike the test above, where it can't be opened at
// all. With buffered output so few bytes may fail only at the flush or close, so that result
// matters as much as the one of each write.
TEST_F(PakFileTest, SaveThatCannotWriteReturns1) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    BlockPtr b = make_block(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(pak_save("/dev/full", b.get()), 1);
}

TEST_F(PakFileTest, RoundTripsKeepEveryPixel) {
    // Rows mixing long runs (across the 255 limit), pairs, lone pixels and literals, at sizes that
    // end a row in the middle of each kind.
    uint32_t seed = 12345;
    // The comma operator steps the seed first and then yields 15 of its upper bits, 0 to 32767.
    // The seed is fixed, so a failing picture comes back on each run.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int w : {1, 2, 3, 7, 254, 255, 256, 319, 320, 777, 1600}) {
        for (int h : {1, 3, 10}) {
            Bytes px;
            // The stretches are laid out in one stream without regard to rows, so they fall across
            // row ends at different places for each width.
            while (px.size() < size_t(w) * h) {
                const unsigned kind = next() % 4;
                // Kind 0 is a run of 1 to 600 pixels, kind 1 a pair, kind 2 a run of 1 to 8, and
                // kind 3 a stretch of 1 to 8 rising values, which is material for literals.
                const size_t len = kind == 0 ? 1 + next() % 600 : kind == 1 ? 2 : 1 + next() % 8;
                const uint8_t c = static_cast<uint8_t>(next());
                for (size_t i = 0; i < len; ++i)
                    px.push_back(kind == 3 ? static_cast<uint8_t>(c + i) : c);
            }
            // The last stretch may overshoot; make_block needs exactly w * h pixels.
            px.resize(size_t(w) * h);
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            BlockPtr b = make_block(w, h, px);
            ASSERT_EQ(pak_save(path("rt.pak").c_str(), b.get()), 0);
            BlockPtr back(pak_load(path("rt.pak").c_str()));
            ASSERT_NE(back, nullptr);
            // The status belongs to the latest load, so it is read before another one is made.
            EXPECT_EQ(pak_load_status(), PakLoadStatus::OK);
            EXPECT_EQ(back->width, w);
            EXPECT_EQ(back->height, h);
            EXPECT_EQ(pixels_of(back.get()), px);
        }
    }
}

// The encoder's choices, checked on the token stream of many random rows: each row is encoded by
// itself, runs are as long as they can be (up to 255), literals hold 2 to 255 pixels without two
// equal neighbours and end only at 255 pixels, at the row's end or in front of an equal pair, and
// a run of 1 stands only in front of an equal pair or at the row's end.
TEST_F(PakFileTest, TheTokenStreamFollowsTheEncodingRules) {
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(next() % 700);
        const int h = 1 + int(next() % 3);
        // The product is 0 to 3 times either 1 or 60. About two rounds in three use 1 to 4
        // colours; the others use 1, 61, 121 or 181, where equal neighbours are rare and literals
        // grow long.
        const unsigned colours = 1 + next() % 4 * (next() % 3 ? 1 : 60);  // few colours give runs
        Bytes px(size_t(w) * h);
        for (uint8_t& v : px)
            v = static_cast<uint8_t>(next() % colours);
        BlockPtr b = make_block(w, h, px);
        ASSERT_EQ(pak_save(path("r.pak").c_str(), b.get()), 0);
        const Bytes file = read_bytes(path("r.pak"));
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << w << "x" << h);

        // at is the place in the file, starting behind the four header bytes, and p the place in
        // the row. Both move on token by token, and p has to land exactly on w before the next row
        // starts.
        size_t at = 4;
        for (int y = 0; y < h; ++y) {
            const uint8_t* x = &px[size_t(y) * w];
            int p = 0;
            while (p < w) {
                // Both token bytes must be there before they are read. The ASSERT checks leave the
                // test at once, which keeps the indexing behind them in range.
                ASSERT_LE(at + 2, file.size());
                const int a = file[at], c = file[at + 1];
                at += 2;
                if (a > 0) {
                    ASSERT_LE(p + a, w) << "a run crosses the row's end";
                    for (int i = 0; i < a; ++i)
                        ASSERT_EQ(x[p + i], c);
                    const int end = p + a;
                    // A run below 255 may stop only where the colour changes. After a full 255 the
                    // same colour may go on, as in 256 pixels: 255, 6, 1, 6.
                    if (a < 255 && end < w) {
                        EXPECT_NE(x[end], c) << "a run stopped early at " << p;
                    }
                    // A single pixel in front of an unequal neighbour should have joined it in a
                    // literal: 1 2 is 0, 2, 1, 2, while in 1 2 2 the pair keeps the 1 alone.
                    if (a == 1 && end < w) {
                        EXPECT_TRUE(end + 1 < w && x[end] == x[end + 1]) << "a lone run of 1 at " << p;
                    }
                    p = end;
                } else {
                    ASSERT_GE(c, 2) << "an empty or end token inside a row";
                    ASSERT_LE(p + c, w) << "a literal crosses the row's end";
                    ASSERT_LE(at + size_t(c), file.size());
                    for (int i = 0; i < c; ++i) {
                        ASSERT_EQ(file[at + size_t(i)], x[p + i]);
                        if (i > 0) {
                            EXPECT_NE(x[p + i], x[p + i - 1]) << "equal neighbours in a literal at " << p;
                        }
                    }
                    at += size_t(c);
                    const int end = p + c;
                    // A literal cut short inside a row must have an equal pair directly behind it.
                    // In 5 5 5 7 8 9 9 the literal 7 8 ends at position 5, where 9 9 begins.
                    if (c < 255 && end < w) {
                        EXPECT_TRUE(end + 1 < w && x[end] == x[end + 1]) << "a literal stopped early at " << p;
                    }
                    p = end;
                }
            }
        }
        // Once the rows are used up just the end token may remain, so missing and surplus bytes
        // both fail here.
        EXPECT_EQ(Bytes(file.begin() + long(at), file.end()), (Bytes{0, 1}));
    }
}

TEST_F(PakFileTest, LoadAcceptsEmptyTokensCrossingTokensAndTrailingBytes) {
    // 3x2: rows 9 9 9 / 9 1 2, written as one stream with a run across the row end.
    const Bytes expected = {9, 9, 9, 9, 1, 2};
    Bytes file = header(3, 2);
    // In order: empty, a run of four 9s that fills row one and starts row two, two empty tokens'
    // worth of zeros parted by no pixels except the literal 1 2, the end token, and five bytes
    // behind it that are ignored.
    append(file, {0, 0, 4, 9, 0, 0, 0, 2, 1, 2, 0, 0, 0, 1, 7, 7, 7, 0, 2});
    write_bytes(path("s.pak"), file);
    BlockPtr b(pak_load(path("s.pak").c_str()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pak_load_status(), PakLoadStatus::OK);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(pixels_of(b.get()), expected);
}

TEST_F(PakFileTest, MissingFile) {
    EXPECT_EQ(pak_load(path("absent.pak").c_str()), nullptr);
    EXPECT_EQ(pak_load_status(), PakLoadStatus::CANNOT_OPEN);
}

TEST_F(PakFileTest, DamagedFilesGiveNullAndTheirReason) {
    struct Case {
        const char* what;
        Bytes file;
        PakLoadStatus status;
    };
    auto file = [](unsigned w, unsigned h, const Bytes& tokens) {
        Bytes b = header(w, h);
        append(b, tokens);
        return b;
    };
    // An empty token is two zero bytes, so n of them take 2 * n bytes; the bytes in then follow.
    auto empty_tokens = [](long n, const Bytes& then) {
        Bytes b(size_t(2 * n), 0);
        append(b, then);
        return b;
    };
    // The most empty tokens in a row are still a picture.
    write_bytes(path("e.pak"), file(1, 1, empty_tokens(PAK_EMPTY_TOKENS_MAX, {1, 5, 0, 1})));
    Block* most = pak_load(path("e.pak").c_str());
    ASSERT_NE(most, nullptr);
    EXPECT_EQ(block_pixels(most)[0], 5);
    block_free(most);
    // TOO_FEW_PIXELS means an end token came while pixels were missing; TRUNCATED means the file
    // itself ran out, even if the picture is full, as in the case without an end token. For too
    // many pixels, a 2x2 picture holds 4 and runs of 3 and 2 make 5. 32768 is the first size that
    // no longer fits int16_t.
    const Case cases[] = {
        {"run past the end", file(2, 2, {5, 1, 0, 1}), PakLoadStatus::TOO_MANY_PIXELS},
        {"run one past the end", file(2, 2, {3, 1, 2, 1, 0, 1}), PakLoadStatus::TOO_MANY_PIXELS},
        {"literal past the end", file(2, 1, {0, 3, 1, 2, 3, 0, 1}), PakLoadStatus::TOO_MANY_PIXELS},
        {"end token too early", file(2, 2, {3, 1, 0, 1}), PakLoadStatus::TOO_FEW_PIXELS},
        {"end token at once", file(1, 1, {0, 1}), PakLoadStatus::TOO_FEW_PIXELS},
        {"no end token", file(2, 1, {2, 1}), PakLoadStatus::TRUNCATED},
        {"stream ends inside a literal", file(4, 1, {0, 4, 1, 2}), PakLoadStatus::TRUNCATED},
        {"stream ends inside a token", file(4, 1, {4}), PakLoadStatus::TRUNCATED},
        {"width above 32767", file(32768, 1, {1, 1, 0, 1}), PakLoadStatus::BAD_SIZE},
        {"height above 32767", file(1, 65535, {1, 1, 0, 1}), PakLoadStatus::BAD_SIZE},
        // 32767 x 32767 pixels cannot come from 4 bytes of tokens: refused before allocating 1 GiB.
        {"size the rest cannot describe", file(32767, 32767, {255, 1, 0, 1}), PakLoadStatus::TRUNCATED},
        {"shorter than its header", Bytes{1, 0, 1}, PakLoadStatus::TRUNCATED},
        {"one empty token more than the most in a row", file(1, 1, empty_tokens(PAK_EMPTY_TOKENS_MAX + 1, {1, 5, 0, 1})),
         PakLoadStatus::ENDLESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path("d.pak"), c.file);
        Block* b = pak_load(path("d.pak").c_str());
        EXPECT_EQ(b, nullptr);
        // Releases the Block if a load wrongly succeeds, since EXPECT_EQ lets the loop go on. In
        // the expected case b is null, so block_free has to accept null.
        block_free(b);
        EXPECT_EQ(pak_load_status(), c.status);
    }
}

TEST_F(PakFileTest, ABlockThatCannotBeAllocatedGivesNull) {
    if (!address_space_limits_work())
        GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer does not allow";
    // 10000 x 10000 pixels, and enough bytes (empty tokens, a sparse file) to describe them.
    write_bytes(path("huge.pak"), header(10000, 10000));
    // A token of two bytes describes at most 255 pixels, so 100000000 pixels need 392157 tokens.
    // With the header that makes 784318 bytes, enough to pass the size check and reach the
    // allocation.
    std::filesystem::resize_file(path("huge.pak"), 4 + 2 * (100000000 / 255 + 1));
    const std::string file = path("huge.pak");
    // The statement runs in a child process, so the limit of 32 MiB doesn't stay on the other
    // tests. Exit code 3 means the limit could not be set, 4 that the load gave a Block or another
    // status.
    EXPECT_EXIT(
        {
            if (!limit_address_space(size_t(32) << 20))
                std::exit(3);
            Block* b = pak_load(file.c_str());
            std::exit(b == nullptr && pak_load_status() == PakLoadStatus::OUT_OF_MEMORY ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

// Guards the other side of the size check: a bound that asked for more bytes than full runs need
// would refuse a good picture.
TEST_F(PakFileTest, TheSizeBoundAdmitsTheDensestSoundFile) {
    // 510 pixels from two run tokens and the end token: 6 bytes describe them.
    Bytes file = header(510, 1);
    append(file, {255, 3, 255, 3, 0, 1});
    write_bytes(path("dense.pak"), file);
    BlockPtr b(pak_load(path("dense.pak").c_str()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels_of(b.get()), repeat(510, 3));
}

TEST_F(PakFileTest, EveryTruncationOfASoundFileIsRefused) {
    Bytes px;
    // Four pixels of 1 and then three rising values give runs and literals in turn. 40 is no
    // multiple of 7, so the pattern shifts from row to row and the cuts fall at many kinds of
    // places.
    for (int i = 0; i < 40 * 6; ++i)
        px.push_back(static_cast<uint8_t>(i % 7 < 4 ? 1 : i));
    BlockPtr b = make_block(40, 6, px);
    ASSERT_EQ(pak_save(path("full.pak").c_str(), b.get()), 0);
    const Bytes full = read_bytes(path("full.pak"));
    // Goes from the empty file to one that lacks just the last byte. Even with all pixels present,
    // a missing or halved end token counts as truncated.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        write_bytes(path("cut.pak"), Bytes(full.begin(), full.begin() + long(n)));
        Block* cut = pak_load(path("cut.pak").c_str());
        EXPECT_EQ(cut, nullptr);
        block_free(cut);
        EXPECT_EQ(pak_load_status(), PakLoadStatus::TRUNCATED);
    }
}

}  // namespace

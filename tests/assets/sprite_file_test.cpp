// The sprite file: layout as written, loading ranges, versions, signatures and damaged files.
#include <array>
#include <cstring>

#include "asset_test_util.h"
#include "assets/sprite_file.h"

namespace {

// 13 characters with the spaces at both ends. The terminator is not part of the file.
constexpr char SIG[] = " Sprite File ";

// Values stay between 0 and 63. Salts that differ modulo 64 give palettes that differ in each
// byte, so a palette left alone can be told from one that was loaded.
Palette test_palette(uint8_t salt) {
    Palette p;
    for (int i = 0; i < 768; ++i)
        p.bytes[i] = static_cast<uint8_t>((i * 7 + salt) & 63);
    return p;
}

// A w x h block whose pixels differ from each other and from other blocks' (tag).
Block* tagged_block(int w, int h, uint8_t tag) {
    Block* b = block_new(static_cast<int16_t>(w), static_cast<int16_t>(h));
    // The same formula as in put_sprite, so a Block made here and a record written there with
    // equal size and tag hold the same pixels.
    for (int i = 0; i < w * h; ++i)
        block_pixels(b)[i] = static_cast<uint8_t>(tag + i * 3);
    return b;
}

// Null equals just null, so an empty slot never passes for a Block without pixels. The sizes are
// compared first, which keeps memcmp inside both Blocks.
bool same_block(const Block* a, const Block* b) {
    if (!a || !b)
        return a == b;
    return a->width == b->width && a->height == b->height &&
           std::memcmp(block_pixels(a), block_pixels(b), size_t(a->width) * a->height) == 0;
}

// The file start up to and including H.
Bytes file_head(unsigned version, const char* signature, const Palette& p, int h) {
    // 2 bytes of version, 13 of signature, 768 of palette and 2 of H: H stands at offset 783 and
    // the first record at 785. The signature is copied by count, so it may contain zero bytes but
    // must have 13 characters. An h of -1 is stored as 0xFFFF.
    Bytes b;
    put16(b, version);
    b.insert(b.end(), signature, signature + 13);
    b.insert(b.end(), p.bytes, p.bytes + 768);
    put16(b, static_cast<uint16_t>(h));
    return b;
}

// A filled record: the presence word 1, width, height and the pixels, 6 + w * h bytes in all. An
// empty slot is a single word and has no size behind it.
void put_sprite(Bytes& b, int w, int h, uint8_t tag) {
    put16(b, 1);
    put16(b, unsigned(w));
    put16(b, unsigned(h));
    for (int i = 0; i < w * h; ++i)
        b.push_back(static_cast<uint8_t>(tag + i * 3));
}

class SpriteFileTest : public TempDirTest {
protected:
    // Frees whatever a test leaves in either set, so tests release by hand just the Blocks that
    // are no longer in a slot. Blocks in a slot must not be freed separately, or they would be
    // freed twice here.
    void TearDown() override {
        sprites_free(slots_, 0, 199);
        sprites_free(expect_, 0, 199);
        TempDirTest::TearDown();
    }
    // Usually the sprites to be saved, with expect_ below taking what is loaded. Both start out
    // all null, which is what sprites_free and the checks for empty slots rely on.
    std::array<Block*, 200> slots_{};
    std::array<Block*, 200> expect_{};
};

TEST_F(SpriteFileTest, SaveWritesTheRecordsUpToTheHighestSprite) {
    slots_[0] = tagged_block(3, 2, 10);
    slots_[2] = tagged_block(1, 4, 50);
    const Palette pal = test_palette(1);
    ASSERT_EQ(sprites_save(pal, path("a.spr").c_str(), slots_, 0, 199), 0);

    // H is 2, the highest filled slot, and not the number of sprites. Slot 1 is just a zero word,
    // and slots 3 to 199 leave no trace.
    Bytes expected = file_head(4, SIG, pal, 2);
    put_sprite(expected, 3, 2, 10);
    put16(expected, 0);
    put_sprite(expected, 1, 4, 50);
    EXPECT_EQ(read_bytes(path("a.spr")), expected);
}

// H = 0 still stands for one record, the one of slot 0, so an empty set needs an empty record: 785
// + 2 = 787 bytes.
TEST_F(SpriteFileTest, SaveOfAnEmptySetIs787Bytes) {
    const Palette pal = test_palette(2);
    ASSERT_EQ(sprites_save(pal, path("e.spr").c_str(), slots_, 0, 199), 0);
    Bytes expected = file_head(4, SIG, pal, 0);
    put16(expected, 0);
    EXPECT_EQ(expected.size(), 787u);
    EXPECT_EQ(read_bytes(path("e.spr")), expected);
}

TEST_F(SpriteFileTest, SaveWritesTheSlotsBelowFirstAsEmpty) {
    for (int i = 0; i < 3; ++i)
        slots_[size_t(i)] = tagged_block(2, 2, uint8_t(i));
    const Palette pal = test_palette(3);

    // first 5: H = 2 and five empty records; nothing of the three sprites.
    ASSERT_EQ(sprites_save(pal, path("f5.spr").c_str(), slots_, 5, 199), 0);
    Bytes expected = file_head(4, SIG, pal, 2);
    for (int i = 0; i < 5; ++i)
        put16(expected, 0);
    EXPECT_EQ(read_bytes(path("f5.spr")), expected);
    Palette loaded{};
    // H = 2 calls for slots 0 to 2 while the file has five records; the surplus is no error.
    ASSERT_EQ(sprites_load(loaded, path("f5.spr").c_str(), expect_, 0, 199), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    for (Block* b : expect_)
        EXPECT_EQ(b, nullptr);

    // first 1: slot 0 is written empty even though it holds a Block.
    ASSERT_EQ(sprites_save(pal, path("f1.spr").c_str(), slots_, 1, 199), 0);
    expected = file_head(4, SIG, pal, 2);
    put16(expected, 0);
    put_sprite(expected, 2, 2, 1);
    put_sprite(expected, 2, 2, 2);
    EXPECT_EQ(read_bytes(path("f1.spr")), expected);
}

TEST_F(SpriteFileTest, SaveReadsNoSlotOutsideItsRange) {
    // An empty set, and a last below the first: H = 0 and slot 0 is written empty, unread.
    const Palette pal = test_palette(2);
    Bytes expected = file_head(4, SIG, pal, 0);
    put16(expected, 0);
    ASSERT_EQ(sprites_save(pal, path("none.spr").c_str(), SpriteSet{}, 0, 199), 0);
    EXPECT_EQ(read_bytes(path("none.spr")), expected);
    slots_[0] = tagged_block(1, 1, 1);
    // Slot 0 holds a sprite now, so a save that looked at it would write H = 0 with a filled
    // record, and the comparison would fail.
    ASSERT_EQ(sprites_save(pal, path("below.spr").c_str(), slots_, 0, -1), 0);
    EXPECT_EQ(read_bytes(path("below.spr")), expected);
}

TEST_F(SpriteFileTest, RoundTripKeepsPaletteAndSprites) {
    // Blocks of 0x0 and 0x7 have no pixels but must come back as Blocks with their sizes, not as
    // empty slots.
    const int sizes[][2] = {{6, 5}, {0, 0}, {0, 7}, {1, 1}, {320, 3}};
    for (size_t i = 0; i < 5; ++i)
        slots_[i * 3] = tagged_block(sizes[i][0], sizes[i][1], uint8_t(i * 40));
    const Palette pal = test_palette(9);
    ASSERT_EQ(sprites_save(pal, path("rt.spr").c_str(), slots_, 0, 199), 0);

    Palette loaded{};
    ASSERT_EQ(sprites_load(loaded, path("rt.spr").c_str(), expect_, 0, 199), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    EXPECT_EQ(std::memcmp(loaded.bytes, pal.bytes, 768), 0);
    for (size_t i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same_block(expect_[i], slots_[i]));
    }
}

TEST_F(SpriteFileTest, LoadTouchesOnlyItsRangeAndPassesOverTheRest) {
    slots_[0] = tagged_block(3, 2, 10);
    slots_[2] = tagged_block(4, 1, 60);
    Palette pal = test_palette(4);
    ASSERT_EQ(sprites_save(pal, path("a.spr").c_str(), slots_, 0, 199), 0);

    // Recognised by their addresses: a slot outside the range must keep the very same pointer, not
    // merely an equal sprite.
    Block* keep0 = tagged_block(1, 1, 1);
    Block* keep2 = tagged_block(1, 1, 2);
    expect_[0] = keep0;
    expect_[2] = keep2;
    Palette loaded{};
    ASSERT_EQ(sprites_load(loaded, path("a.spr").c_str(), expect_, 1, 1), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    EXPECT_EQ(expect_[0], keep0);
    EXPECT_EQ(expect_[1], nullptr);
    EXPECT_EQ(expect_[2], keep2);

    // The range is emptied first, without releasing what it held: that is the caller's duty.
    sprites_free(expect_, 0, 199);
    // The load overwrites the slot with null, so this pointer is the one way left to free the
    // Block.
    Block* held = tagged_block(1, 1, 3);
    expect_[1] = held;
    ASSERT_EQ(sprites_load(loaded, path("a.spr").c_str(), expect_, 0, 199), 0);
    EXPECT_EQ(expect_[1], nullptr);
    block_free(held);

    // Only sprite 2: sprite 0's pixels are passed over, and what follows them is read correctly.
    sprites_free(expect_, 0, 199);
    ASSERT_EQ(sprites_load(loaded, path("a.spr").c_str(), expect_, 2, 2), 0);
    EXPECT_EQ(expect_[0], nullptr);
    EXPECT_TRUE(same_block(expect_[2], slots_[2]));
}

TEST_F(SpriteFileTest, Version3FilesStartAtSprite1) {
    const Palette pal = test_palette(5);
    // Version 3 has no record for slot 0, so H = 2 stands for two records, those of slots 1 and 2.
    Bytes file = file_head(3, SIG, pal, 2);
    put_sprite(file, 2, 3, 70);  // sprite 1
    put_sprite(file, 5, 1, 90);  // sprite 2
    write_bytes(path("v3.spr"), file);
    Palette loaded{};
    ASSERT_EQ(sprites_load(loaded, path("v3.spr").c_str(), expect_, 0, 199), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    EXPECT_EQ(expect_[0], nullptr);
    Block* one = tagged_block(2, 3, 70);
    Block* two = tagged_block(5, 1, 90);
    EXPECT_TRUE(same_block(expect_[1], one));
    EXPECT_TRUE(same_block(expect_[2], two));
    block_free(one);
    block_free(two);

    // The same records under version 4 start at sprite 0.
    file[0] = 4;
    write_bytes(path("v4.spr"), file);
    sprites_free(expect_, 0, 199);
    ASSERT_EQ(sprites_load(loaded, path("v4.spr").c_str(), expect_, 0, 199), 0);
    ASSERT_NE(expect_[0], nullptr);
    EXPECT_EQ(expect_[0]->width, 2);
    ASSERT_NE(expect_[1], nullptr);
    EXPECT_EQ(expect_[1]->width, 5);
    EXPECT_EQ(expect_[2], nullptr);
}

TEST_F(SpriteFileTest, SignatureIsComparedBlindToLetterCaseOnly) {
    struct Case {
        const char* signature;
        bool loads;
    } cases[] = {
        {" SPRITE FILE ", true},
        {" sPrItE fIlE ", true},
        {" Sprite File ", true},
        {" Sprite Filf ", false},
        {"\0Sprite File ", false},  // 0 and space differ by 32, but are no letters
        {" Sprite\0File ", false},
        {"_Sprite File ", false},
        {" Sprite File!", false},
    };
    const Palette pal = test_palette(6);
    for (const Case& c : cases) {
        // Skips the first character, because one signature begins with a zero byte and would give
        // an empty trace.
        SCOPED_TRACE(c.signature + 1);
        Bytes file = file_head(4, c.signature, pal, 0);
        put_sprite(file, 1, 2, 33);
        write_bytes(path("s.spr"), file);

        Palette loaded = test_palette(99);
        const Palette before = loaded;
        Block* keep = tagged_block(1, 1, 5);
        expect_[0] = keep;
        // The return value is 0 even for a refused file: it tells that the file could be opened,
        // and sprites_load_status tells how the reading went.
        ASSERT_EQ(sprites_load(loaded, path("s.spr").c_str(), expect_, 0, 199), 0);
        if (c.loads) {
            EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
            EXPECT_EQ(std::memcmp(loaded.bytes, pal.bytes, 768), 0);
            ASSERT_NE(expect_[0], nullptr);
            EXPECT_NE(expect_[0], keep);
            EXPECT_EQ(expect_[0]->height, 2);
            // The load replaced the pointer without freeing the old Block. In the other branch
            // keep is still in its slot and goes with sprites_free below.
            block_free(keep);
        } else {
            EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::NOT_SPRITE_FILE);
            EXPECT_EQ(std::memcmp(loaded.bytes, before.bytes, 768), 0);
            EXPECT_EQ(expect_[0], keep);
        }
        sprites_free(expect_, 0, 199);
    }
}

TEST_F(SpriteFileTest, PresenceWordsOtherThanOneAreEmptySlots) {
    // H = 4 gives five records: the words 2 and 0xFFFF, a sprite, the word 0x0100, and another
    // sprite. Each odd word is the whole record; a loader that read a size behind it would lose
    // its place, and the two sprites would not turn up in slots 2 and 4.
    Bytes file = file_head(4, SIG, test_palette(7), 4);
    put16(file, 2);
    put16(file, 0xFFFF);
    put_sprite(file, 2, 2, 20);
    put16(file, 0x0100);
    put_sprite(file, 3, 1, 40);
    write_bytes(path("p.spr"), file);
    Palette loaded{};
    ASSERT_EQ(sprites_load(loaded, path("p.spr").c_str(), expect_, 0, 199), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    EXPECT_EQ(expect_[0], nullptr);
    EXPECT_EQ(expect_[1], nullptr);
    ASSERT_NE(expect_[2], nullptr);
    EXPECT_EQ(expect_[2]->width, 2);
    EXPECT_EQ(expect_[3], nullptr);
    ASSERT_NE(expect_[4], nullptr);
    EXPECT_EQ(expect_[4]->width, 3);
}

TEST_F(SpriteFileTest, NegativeHReadsNoRecords) {
    // H is signed. Read as 65535 it would bring the sprite below into slot 0.
    Bytes file = file_head(4, SIG, test_palette(8), -1);
    put_sprite(file, 2, 2, 20);
    write_bytes(path("n.spr"), file);
    Palette loaded{};
    ASSERT_EQ(sprites_load(loaded, path("n.spr").c_str(), expect_, 0, 199), 0);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::OK);
    EXPECT_EQ(expect_[0], nullptr);
}

TEST_F(SpriteFileTest, ASmallSetIsNeverTouchedPastItsEnd) {
    for (size_t i = 0; i < 6; ++i)
        slots_[i] = tagged_block(2, 1, uint8_t(i));
    const Palette pal = test_palette(10);
    ASSERT_EQ(sprites_save(pal, path("six.spr").c_str(), slots_, 0, 199), 0);

    // Three slots only; the file holds six sprites and the range asks for 200.
    std::array<Block*, 3> small{};
    Palette loaded{};
    // The number of slots limits the range as well as last does, and stopping early at the set's
    // end counts as success.
    ASSERT_EQ(sprites_load(loaded, path("six.spr").c_str(), small, 0, 199), 0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(same_block(small[i], slots_[i]));
    // Saving reads no slot past the end either: H is the set's last, 2.
    ASSERT_EQ(sprites_save(pal, path("three.spr").c_str(), small, 0, 199), 0);
    // Offset 783 is the low byte of H, behind version, signature and palette.
    EXPECT_EQ(read_bytes(path("three.spr"))[783], 2);
    sprites_free(small, 0, 199);
    for (Block* b : small)
        EXPECT_EQ(b, nullptr);
    // A first past the end touches nothing.
    ASSERT_EQ(sprites_load(loaded, path("six.spr").c_str(), small, 10, 199), 0);
    for (Block* b : small)
        EXPECT_EQ(b, nullptr);
}

TEST_F(SpriteFileTest, FreeReleasesItsRangeOnly) {
    slots_[3] = tagged_block(1, 1, 1);
    slots_[4] = tagged_block(1, 1, 2);
    slots_[5] = tagged_block(1, 1, 3);
    Block* five = slots_[5];
    sprites_free(slots_, 10, 20);  // empty slots: nothing happens
    // Both ends of the range belong to it: 3 and 4 are emptied, 5 keeps its Block.
    sprites_free(slots_, 3, 4);
    EXPECT_EQ(slots_[3], nullptr);
    EXPECT_EQ(slots_[4], nullptr);
    EXPECT_EQ(slots_[5], five);
}

TEST_F(SpriteFileTest, MissingFileLeavesEverythingAlone) {
    Palette loaded = test_palette(11);
    Block* keep = tagged_block(1, 1, 1);
    expect_[7] = keep;
    // A file that can't be opened gives -1, unlike a damaged one, which gives 0 and a status.
    // Neither the palette nor the slots may change, not even by emptying the range.
    EXPECT_EQ(sprites_load(loaded, path("absent.spr").c_str(), expect_, 0, 199), -1);
    EXPECT_EQ(sprites_load_status(), SpriteLoadStatus::CANNOT_OPEN);
    EXPECT_EQ(expect_[7], keep);
    Block* none[1] = {};
    EXPECT_EQ(sprites_save(loaded, path("no/dir.spr").c_str(), none, 0, 0), -1);
    if (std::filesystem::exists("/dev/full")) {  // a full disk: created, but not written
        EXPECT_EQ(sprites_save(loaded, "/dev/full", none, 0, 0), -1);
    }
}

TEST_F(SpriteFileTest, EveryTruncationKeepsTheWholeSpritesBeforeIt) {
    // The set mixes a gap at slot 1 and a sprite without pixels in slot 3, so cuts also fall
    // around records that are only a word or only a size.
    slots_[0] = tagged_block(3, 2, 10);
    slots_[2] = tagged_block(4, 3, 60);
    slots_[3] = tagged_block(0, 2, 0);
    slots_[4] = tagged_block(2, 2, 90);
    const Palette pal = test_palette(12);
    ASSERT_EQ(sprites_save(pal, path("full.spr").c_str(), slots_, 0, 199), 0);
    const Bytes full = read_bytes(path("full.spr"));

    // Where each record ends in the file.
    const size_t ends[] = {785 + 6 + 6, 797 + 2, 799 + 6 + 12, 817 + 6, 823 + 6 + 4};
    ASSERT_EQ(ends[4], full.size());

    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        write_bytes(path("cut.spr"), Bytes(full.begin(), full.begin() + long(n)));
        Palette loaded = test_palette(77);
        const Palette before = loaded;
        ASSERT_EQ(sprites_load(loaded, path("cut.spr").c_str(), expect_, 0, 199), 0);
        // With fewer than 3 bytes there is the version at most and nothing of the signature. From
        // 3 on, what is there of the signature matches and the file counts as cut short.
        const SpriteLoadStatus want = n < 3 ? SpriteLoadStatus::NOT_SPRITE_FILE : SpriteLoadStatus::TRUNCATED;
        EXPECT_EQ(sprites_load_status(), want);
        // The palette bytes end at 783, but the palette is handed over only once H is complete
        // too, at 785.
        EXPECT_EQ(std::memcmp(loaded.bytes, (n >= 785 ? pal : before).bytes, 768), 0);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const bool whole = n >= ends[i];
            EXPECT_TRUE(same_block(expect_[i], whole ? slots_[i] : nullptr));
        }
        // Empties the slots for the next cut; the load itself would drop the old Blocks without
        // freeing them.
        sprites_free(expect_, 0, 199);
    }
}

TEST_F(SpriteFileTest, ASpriteThatCannotBeAllocatedEndsTheLoad) {
    if (!address_space_limits_work())
        GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer does not allow";
    // H = 1: a small sprite in slot 0, then one of 10000 x 10000 in slot 1.
    Bytes file = file_head(4, SIG, test_palette(14), 1);
    put_sprite(file, 2, 1, 5);
    put16(file, 1);
    put16(file, 10000);
    put16(file, 10000);
    write_bytes(path("huge.spr"), file);
    // The file must be long enough for all those pixels, or the load would stop as TRUNCATED
    // before it tried to allocate them.
    std::filesystem::resize_file(path("huge.spr"), file.size() + 100000000);  // sparse pixels
    const std::string name = path("huge.spr");
    // Runs in a child process, as the address-space limit would hold for the tests behind it. Exit
    // code 3 means no limit could be set, 4 that the load did not return 0, and 5 a wrong status
    // or wrong slots.
    EXPECT_EXIT(
        {
            if (!limit_address_space(size_t(32) << 20))
                std::exit(3);
            Block* slots[2] = {};
            Palette p{};
            if (sprites_load(p, name.c_str(), slots, 0, 1) != 0)
                std::exit(4);
            const bool kept_first = slots[0] && slots[0]->width == 2;
            std::exit(sprites_load_status() == SpriteLoadStatus::OUT_OF_MEMORY && kept_first && !slots[1] ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SpriteFileTest, SpritesTooLargeForTheFormatOrTheFileAreRefused) {
    struct Case {
        const char* what;
        unsigned w, h;
        size_t pixel_bytes;
        SpriteLoadStatus status;
    } cases[] = {
        {"width above 32767", 32768, 1, 64, SpriteLoadStatus::BAD_SIZE},
        {"height above 32767", 1, 65535, 64, SpriteLoadStatus::BAD_SIZE},
        {"more pixels than the file holds", 1000, 1000, 64, SpriteLoadStatus::TRUNCATED},
        {"largest size, tiny file", 32767, 32767, 0, SpriteLoadStatus::TRUNCATED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // H = 2: a good sprite, the one with the size under test, and another good one.
        Bytes file = file_head(4, SIG, test_palette(13), 2);
        put_sprite(file, 2, 1, 5);
        put16(file, 1);
        put16(file, c.w);
        put16(file, c.h);
        file.insert(file.end(), c.pixel_bytes, 9);
        put_sprite(file, 1, 1, 6);  // never reached
        write_bytes(path("big.spr"), file);
        Palette loaded{};
        ASSERT_EQ(sprites_load(loaded, path("big.spr").c_str(), expect_, 0, 199), 0);
        EXPECT_EQ(sprites_load_status(), c.status);
        // What came before the refused sprite is kept and nothing behind it is read, so slots 1
        // and 2 stay empty.
        ASSERT_NE(expect_[0], nullptr);
        EXPECT_EQ(expect_[0]->width, 2);
        EXPECT_EQ(expect_[1], nullptr);
        EXPECT_EQ(expect_[2], nullptr);
        sprites_free(expect_, 0, 199);
    }
}

}  // namespace

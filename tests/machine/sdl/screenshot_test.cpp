// F12 screenshots: two PNG files, read back and compared with the picture, never overwriting a file.
#include "machine/sdl/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/sdl/window_logic.h"
#include "image/png_io.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, a 320x200 picture of palette indices and a 768-byte DAC
// table, and passes them to screenshot_save. The results are judged from the files on disk: the
// small PNG is read back as indices and palette, the large one as plain RGB, and raw bytes show
// whether a file changed. The folder is removed after each test, so file numbering starts at 0001
// every time.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sdl-shot-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // An asymmetric picture: every column and row differs from its mirror image.
        pixels.resize(64000);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<uint8_t>((x * 7 + y * 3 + (x > 300 ? 90 : 0)) & 255);
        // The colours repeat every 64 entries: 0 and 64 both give 0, 0, 63 once masked to six
        // bits.
        for (int i = 0; i < 256; ++i) {
            dac[3 * i] = static_cast<uint8_t>(i & 63);
            dac[3 * i + 1] = static_cast<uint8_t>((i * 5) & 63);
            dac[3 * i + 2] = static_cast<uint8_t>(0xC0 | ((255 - i) & 63));  // bits the DAC does not keep
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    std::vector<uint8_t> pixels;
    uint8_t dac[768];
};

// Returns three bytes a pixel, or an empty vector on failure. If the file cannot be opened, w and
// h keep the caller's values.
std::vector<uint8_t> read_rgb(const std::string& file, int* w, int* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return rgb;
    // Set after the header is read, which fills in the file's own format, and before the size is
    // computed from it.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    png_image_free(&image);
    return rgb;
}

std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ScreenshotTest, BothFilesHoldThePicture) {
    ShotNames names;
    std::string error;
    ASSERT_TRUE(screenshot_save(dir, "streetmodes", pixels.data(), dac, names, error)) << error;
    EXPECT_EQ(names.small, path("streetmodes-0001.png"));
    EXPECT_EQ(names.large, path("streetmodes-0001-1600x1200.png"));

    IndexedImage small;
    ASSERT_TRUE(png_read_indexed(names.small.c_str(), small, error)) << error;
    ASSERT_EQ(small.width, 320);
    ASSERT_EQ(small.height, 200);
    // Indices are compared, not colours, because a swap of entries 0 and 64 would look the same.
    EXPECT_EQ(small.pixels, pixels);
    const auto& e = window_dac_expand();
    ASSERT_EQ(small.palette_count, 256);
    for (int i = 0; i < 256; ++i) {
        // The mask drops the two high bits that SetUp puts in blue, so 0xFF looks up entry 63.
        Rgb8 want{e[dac[3 * i] & 63], e[dac[3 * i + 1] & 63], e[dac[3 * i + 2] & 63]};
        ASSERT_EQ(small.palette[i], want) << "entry " << i;
    }

    int w = 0, h = 0;
    std::vector<uint8_t> rgb = read_rgb(names.large, &w, &h);
    ASSERT_EQ(w, 1600);
    ASSERT_EQ(h, 1200);
    // A failed decode leaves w and h set but rgb empty, so this check must come before the
    // indexing below.
    ASSERT_EQ(rgb.size(), 1600u * 1200 * 3);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            // Each source pixel covers a block 5 wide and 6 high: 1599,1199 maps to column 319,
            // row 199.
            const Rgb8& want = small.palette[pixels[(y / 6) * 320 + x / 5]];
            const uint8_t* got = &rgb[(static_cast<size_t>(y) * 1600 + x) * 3];
            ASSERT_TRUE(got[0] == want.r && got[1] == want.g && got[2] == want.b) << "pixel " << x << "," << y;
        }
}

TEST_F(ScreenshotTest, NeverOverwritesAndTakesTheFirstFreeNumber) {
    ShotNames first, second, third;
    std::string error;
    ASSERT_TRUE(screenshot_save(dir, "shot", pixels.data(), dac, first, error)) << error;
    std::string first_small = slurp(first.small);

    // A later picture, and someone else's file that takes number 3's large name.
    pixels[0] ^= 0xFF;
    ASSERT_TRUE(screenshot_save(dir, "shot", pixels.data(), dac, second, error)) << error;
    EXPECT_EQ(second.small, path("shot-0002.png"));
    { std::ofstream(path("shot-0003-1600x1200.png")) << "not ours"; }
    // Number 3 is skipped although its small name is free, since both files of a shot share one
    // number.
    ASSERT_TRUE(screenshot_save(dir, "shot", pixels.data(), dac, third, error)) << error;
    EXPECT_EQ(third.small, path("shot-0004.png"));
    EXPECT_EQ(third.large, path("shot-0004-1600x1200.png"));

    EXPECT_EQ(slurp(first.small), first_small);
    EXPECT_EQ(slurp(path("shot-0003-1600x1200.png")), "not ours");
    EXPECT_FALSE(fs::exists(path("shot-0003.png")));
}

TEST_F(ScreenshotTest, FailureLeavesNothingBehind) {
    ShotNames names;
    std::string error;
    // The folder does not exist, and the error text has to name it.
    EXPECT_FALSE(screenshot_save(dir + "/missing", "shot", pixels.data(), dac, names, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace

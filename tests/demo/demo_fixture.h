// The assets and the reference frames that the demo's end-to-end tests share: a small run.spr and
// street.pak written with the system's own savers, a made-up trans.dat, and frames composed here from
// the scroll and runner rules.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "fixtures/temp_dir.h"

namespace demo_fixture {

constexpr int BODY_W = 20, BODY_H = 30, SHADOW_W = 24, SHADOW_H = 10;

uint8_t street_pixel(int x, int y);
uint8_t body_pixel(int f, int i, int j);
uint8_t shadow_pixel(int f, int i, int j);
Palette palette();
std::vector<uint8_t> trans();   // the made-up trans.dat: no palette gives it

std::vector<uint8_t> read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);
// run.spr: 30 body frames (sprites 0..29) and their shadows (30..59); false when it cannot be written.
bool write_sprites(const char* name);
bool write_street(const char* name, int w = 320, int h = 200);
// run.spr, street.pak and trans.dat into the current directory.
bool write_all();

struct Expect {
    int32_t steps = 1;    // total steps since the start
    bool showcase = false;
    int mode = 0;
    int mouse_x = 160, mouse_y = 100;
};
// The frame after `steps` steps, drawn through the translucency table `trans`.
std::vector<uint8_t> reference_frame(const Expect& e, const uint8_t* trans);
// Where two frames differ first, for a readable failure; empty when they are equal.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);

using test_support::TempDir;

}  // namespace demo_fixture

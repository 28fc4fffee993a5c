// F12: the picture on the screen saved as two PNG files.
#pragma once
#include <cstdint>
#include <string>

constexpr int SHOT_LARGE_WIDTH = 1600;   // 5 columns per display pixel
constexpr int SHOT_LARGE_HEIGHT = 1200;  // 6 rows per display pixel: the 4:3 shape

struct ShotNames {
    std::string small;  // the indexed 320x200 picture
    std::string large;  // the 1600x1200 RGB picture
};

// Saves `pixels` (64000 colour indices) with `dac` (768 six-bit components) into `folder` (empty: the
// current one) as "<base>-NNNN.png" and "<base>-NNNN-1600x1200.png", NNNN the first number for which
// neither file exists. Files are created exclusively, so an earlier shot (or another program's) is never
// overwritten. On failure nothing of this shot is left behind and `error` tells why.
[[nodiscard]] bool screenshot_save(const std::string& folder, const std::string& base, const uint8_t* pixels,
                                   const uint8_t* dac, ShotNames& names, std::string& error);

// Pictures of the generated assets for people to look at: a contact sheet of the runner's frames, and
// frames composed exactly as the programs compose them (scroll, shadow, translucent body).
#pragma once
#include <cstdint>
#include <string>

// The 30 body frames in a 10 x 3 grid on a neutral grey, each over its shadow (darkened grey, placed
// where the programs draw it), magnified `scale` times. An indexed PNG in the demo palette.
[[nodiscard]] bool assets_sheet_write(const std::string& png, int32_t scale, std::string& error);

// The screen after `steps` steps of streetsync's frame loop (street_scroll, then runner_draw, one step
// each), built from the generated assets in memory; `frames` such screens, `steps` apart, stacked
// top to bottom; magnified `scale` times. An RGB PNG, the palette widened as the display does.
[[nodiscard]] bool assets_preview_write(const std::string& png, int32_t steps, int32_t frames, int32_t scale,
                                        std::string& error);

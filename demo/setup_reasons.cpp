// Why an asset of the scene could not be loaded, from the loaders' own reasons.
#include "demo/setup_reasons.h"

#include "assets/pak_file.h"
#include "assets/sprite_file.h"

// The result is tested before the status: a negative one is reported as a failed open whatever the
// status says. With 0 or more the status decides, so a load that returned 0 but ended as TRUNCATED
// still gets a reason.
const char* sprite_failure_reason(int load_result) {
    if (load_result < 0) return "cannot be opened";
    switch (sprites_load_status()) {
    case SpriteLoadStatus::OK: return nullptr;
    case SpriteLoadStatus::CANNOT_OPEN: return "cannot be opened";
    case SpriteLoadStatus::NOT_SPRITE_FILE: return "not a sprite file";
    case SpriteLoadStatus::TRUNCATED: return "damaged (the file ends early)";
    case SpriteLoadStatus::BAD_SIZE: return "damaged (a sprite of impossible size)";
    case SpriteLoadStatus::OUT_OF_MEMORY: return "out of memory for its sprites";
    }
    // Reached only by a status without a case above; the text is not null, so such a status counts
    // as a failure.
    return "cannot be read";
}

// Unlike sprite_failure_reason this never returns null, even for OK, so call it only once the
// picture is known to be absent.
const char* picture_failure_reason() {
    switch (pak_load_status()) {
    case PakLoadStatus::OK: return "cannot be read";  // pak_load gave none without a reason
    case PakLoadStatus::CANNOT_OPEN: return "cannot be opened";
    case PakLoadStatus::TRUNCATED: return "damaged (the file ends before the picture is complete)";
    case PakLoadStatus::TOO_MANY_PIXELS: return "damaged (more pixels than the picture holds)";
    case PakLoadStatus::TOO_FEW_PIXELS: return "damaged (the picture ends early)";
    case PakLoadStatus::BAD_SIZE: return "not a 320x200 picture (impossible size)";
    case PakLoadStatus::ENDLESS: return "damaged (its data does not end)";
    case PakLoadStatus::OUT_OF_MEMORY: return "out of memory for the picture";
    }
    return "cannot be read";
}

// Why an asset of the scene could not be loaded, from the loaders' own reasons.
#include "demo/setup_reasons.h"

const char* sprite_failure_reason(int load_result) {
    if (load_result < 0) return "cannot be opened";
    return nullptr;
}

const char* picture_failure_reason() { return "cannot be opened"; }

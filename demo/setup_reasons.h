// Why an asset of the scene could not be loaded, in words for the one-line start-up message.
#pragma once

// Null when sprites_load (with this result) gave a usable sprite file, else what is wrong with it.
const char* sprite_failure_reason(int load_result);
// What is wrong with the picture file after pak_load returned none.
const char* picture_failure_reason();

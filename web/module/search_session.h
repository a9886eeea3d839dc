#pragma once

// What the coordinator and the search workers share: the picture to convert,
// written by each worker's script into its own instance of the module, from
// which the coordinator prepares its conversion and each search worker its
// own copy of the search. Picture preparation fits into it too.

#include <cstdint>

// PICTURE_BYTES bytes, row by row, three a pixel.
std::uint8_t* session_input() noexcept;

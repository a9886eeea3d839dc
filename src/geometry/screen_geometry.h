#pragma once
// The fixed sizes of the screen, the picture and the cells, and the colour
// counts: shared by the colour model and the screen encoding, below both.

constexpr int CELL_SIZE = 8;
constexpr int SCREEN_COLUMNS = 28;
constexpr int SCREEN_ROWS = 36;
constexpr int SCREEN_WIDTH = SCREEN_COLUMNS * CELL_SIZE;   // 224 pixels
constexpr int SCREEN_HEIGHT = SCREEN_ROWS * CELL_SIZE;     // 288 pixels
constexpr int PICTURE_WIDTH = SCREEN_WIDTH;
constexpr int PICTURE_HEIGHT = 283;                        // the rows below it are black
constexpr int CHANNELS = 3;                                // R, G, B
constexpr int COLOUR_COUNT = 16;
constexpr int BORDER_COLOUR_COUNT = 8;                     // brd has three bits

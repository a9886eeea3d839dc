// The fixed sizes of the converter's picture and screen file.

export const PICTURE_WIDTH = 224;
export const PICTURE_HEIGHT = 283;
export const CHANNELS = 3;
export const PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT * CHANNELS; // 190176
export const SCREEN_FILE_BYTES = 9074;
// A picture this large would take the browser gigabytes to decode and fit.
export const MAX_PICTURE_PIXELS = 50_000_000;
// The screen's colours: bck and aux of all 16, brd of the first 8.
export const COLOUR_COUNT = 16;
export const BORDER_COLOUR_COUNT = 8;

#pragma once

#include "core/global_colours.h"
#include "image/image.h"
#include "screen/screen_image.h"

// The preview as the screen shows it: every pixel of preview (as many rows as
// it has, from the top) in the display colour that the screen's bytes and
// the three colours give it. A pure function of them, drawn once at the end.
void draw_preview(const ScreenImage& screen, const GlobalColours& colours, Image& preview) noexcept;

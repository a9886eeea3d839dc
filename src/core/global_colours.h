#pragma once
// The three screen-wide colours: the background (0 to 15), the border (0 to
// 7) and the auxiliary colour (0 to 15), the one choice every search makes.

struct GlobalColours {
  int bck;
  int brd;
  int aux;
};

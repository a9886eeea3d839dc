#pragma once
// The screen-wide colours a search may choose from: every combination, or
// only those that keep the colours the user has fixed.

#include "core/global_colours.h"
#include "geometry/screen_geometry.h"

// A colour left to the search.
constexpr int ANY_COLOUR = -1;

struct ColourChoice {
  int bck = ANY_COLOUR;
  int brd = ANY_COLOUR;
  int aux = ANY_COLOUR;
};

constexpr bool colour_choice_allows(const ColourChoice& choice, const GlobalColours& colours) noexcept {
  const auto [bck, brd, aux] = colours;
  return (choice.bck == ANY_COLOUR || choice.bck == bck) && (choice.brd == ANY_COLOUR || choice.brd == brd) &&
         (choice.aux == ANY_COLOUR || choice.aux == aux);
}

// Whether every fixed colour is one the screen can have (bck and aux 0 to
// 15, brd 0 to 7) or ANY_COLOUR.
constexpr bool colour_choice_valid(const ColourChoice& choice) noexcept {
  const auto fits = [](int colour, int count) { return colour == ANY_COLOUR || (colour >= 0 && colour < count); };
  return fits(choice.bck, COLOUR_COUNT) && fits(choice.brd, BORDER_COLOUR_COUNT) && fits(choice.aux, COLOUR_COUNT);
}

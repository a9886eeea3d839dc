#pragma once
// Which combinations of bck, brd and aux the fast search may leave out, and
// why their totals cannot print or win.

#include "geometry/screen_geometry.h"

constexpr int COMBINATION_COUNT = COLOUR_COUNT * BORDER_COLOUR_COUNT * COLOUR_COUNT;  // 2,048

// Combinations whose candidate lists agree once repeated colours are dropped
// give equal totals: a colour that repeats an earlier candidate never wins, as
// the earlier one takes every tie. brd and aux enter only through the colours
// they add after bck, in order, so that tail names the class.
constexpr int equivalence_class(int bck, int brd, int aux) noexcept {
  int tail[2] = {0, 0};
  int n = 0;
  if (brd != bck) tail[n++] = brd;
  if (aux != bck && aux != brd) tail[n++] = aux;
  if (n == 0) return 0;
  if (n == 1) return 1 + tail[0];
  return 1 + COLOUR_COUNT + COLOUR_COUNT * tail[0] + tail[1];
}
constexpr int EQUIVALENCE_CLASSES = 1 + COLOUR_COUNT + COLOUR_COUNT * COLOUR_COUNT;

// brd and aux trade places in a later combination, (bck, aux, brd), when both
// are border colours, aux the higher, and neither repeats bck. The two lists
// of candidates differ only in the order of their last two, which decides
// nothing unless brd and aux score alike on a double-wide pixel: while they
// never do, every choice, error and carry of the one is that of the other,
// whatever order the work takes. So if the first one's work met no such tie,
// the later one has the same total, or a partial total that already reaches
// the bound the first one was given; that bound is an earlier combination's
// exact total, so the later one cannot print or win, and is skipped.
constexpr bool swaps_with_later(int bck, int brd, int aux) noexcept {
  return aux < BORDER_COLOUR_COUNT && brd < aux && brd != bck && aux != bck;
}

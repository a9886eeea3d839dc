// How far a wheel event turned, in pixels, whatever unit the browser gave it
// in (pixels, lines or pages): the editors zoom by this much.

const LINE_PIXELS = 16;
const DOM_DELTA_LINE = 1;
const DOM_DELTA_PAGE = 2;

// pagePixels: the height of a "page" for the element scrolled.
export function wheelPixels(event, pagePixels) {
  const unit = event.deltaMode === DOM_DELTA_LINE ? LINE_PIXELS : event.deltaMode === DOM_DELTA_PAGE ? pagePixels : 1;
  return event.deltaY * unit;
}

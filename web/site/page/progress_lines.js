// The converter's progress lines, as the program prints them on standard
// error, read back into what the page shows.

const BEST_LINE = /^bck=(\d+), brd=(\d+), aux=(\d+); error=([0-9.]+)\n$/;
const DITHER_LINE = /^Line (\d+) \.\.\.\n$/;

// { kind: 'best', bck, brd, aux, error } for a new best combination (error
// as the text the converter printed), { kind: 'line', line } for a dithered
// line, { kind: 'start' } for the opening line, null for anything else.
export function parseProgressLine(text) {
  const best = BEST_LINE.exec(text);
  if (best) return { kind: 'best', bck: Number(best[1]), brd: Number(best[2]), aux: Number(best[3]), error: best[4] };
  const dither = DITHER_LINE.exec(text);
  if (dither) return { kind: 'line', line: Number(dither[1]) };
  if (text === 'Starting ...\n') return { kind: 'start' };
  return null;
}

// The search's best colours so far, in words: each combination by its
// colours' names and swatches, its error as a plain number, a button that
// fixes its colours, and the converter's own line, shown on request.

import { COLOURS, colourCss } from './palette.js';

const SUPERSCRIPT = { '-': '⁻', 0: '⁰', 1: '¹', 2: '²', 3: '³', 4: '⁴', 5: '⁵', 6: '⁶', 7: '⁷', 8: '⁸', 9: '⁹' };

// "1.284 × 10¹⁶" for the converter's "12838310726366854.000000"; a small
// number as it is.
export function readableError(text) {
  const value = Number(text);
  if (!Number.isFinite(value)) return text;
  if (Math.abs(value) < 1e5) return String(Math.round(value));
  const [mantissa, exponent] = value.toExponential(3).split('e');
  const power = String(Number(exponent))
    .split('')
    .map((c) => SUPERSCRIPT[c])
    .join('');
  return `${mantissa} × 10${power}`;
}

function colourPiece(role, number) {
  const span = document.createElement('span');
  span.className = 'colour';
  const swatch = document.createElement('span');
  swatch.className = 'swatch';
  swatch.style.backgroundColor = colourCss(number);
  span.append(`${role} `, swatch, `${number} ${COLOURS[number].name}`);
  return span;
}

// The list item of one improvement; onFix(colours) is called by its button.
export function searchLogItem(progress, line, onFix) {
  const item = document.createElement('li');
  item.dataset.line = line;
  const fix = document.createElement('button');
  fix.type = 'button';
  fix.className = 'fix';
  fix.textContent = 'fix these';
  const names = [progress.bck, progress.brd, progress.aux].map((n) => COLOURS[n].name).join(', ');
  fix.setAttribute('aria-label', `fix these colours: ${names}`);
  fix.addEventListener('click', () => onFix({ bck: progress.bck, brd: progress.brd, aux: progress.aux }));
  const error = document.createElement('span');
  error.className = 'error';
  error.textContent = `error ${readableError(progress.error)}`;
  error.append(fix);
  const own = document.createElement('code');
  own.textContent = line.trimEnd();
  item.append(
    colourPiece('background', progress.bck),
    ', ',
    colourPiece('border', progress.brd),
    ', ',
    colourPiece('auxiliary', progress.aux),
    error,
    own,
  );
  return item;
}

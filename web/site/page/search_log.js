// The search's best colours so far, in words: each combination by its
// colours' names and swatches, its error against the best so far, a button
// that fixes its colours, and the converter's own line, shown on request.
// The list is one stop of the Tab key: the arrow keys, Home and End go from
// one button to another inside it.

import { COLOURS, colourCss } from '../common/palette.js';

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
  const amount = document.createElement('span');
  amount.className = 'amount';
  amount.title = `error ${readableError(progress.error)}`;
  error.append(amount, fix);
  item.dataset.error = progress.error;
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

// Each entry's error as a share above the newest one's, the lowest so far:
// 1.05 × 10¹⁶ against 1.04 × 10¹⁶ says less than "+0.96 %".
export function showRelativeErrors(list) {
  const items = [...list.children];
  if (items.length === 0) return;
  const best = Number(items.at(-1).dataset.error);
  for (const item of items) {
    const amount = item.querySelector('.amount');
    if (!amount) continue;
    const error = Number(item.dataset.error);
    amount.textContent =
      item === items.at(-1) ? 'the lowest error so far' : `error +${(((error - best) / best) * 100).toFixed(2)} %`;
  }
}

const ROVING_KEYS = new Set(['ArrowUp', 'ArrowDown', 'Home', 'End']);

// Makes one button of the list the one Tab reaches: the newest, unless the
// focus is on another already.
export function updateRovingFocus(list) {
  const buttons = [...list.querySelectorAll('button.fix')];
  if (buttons.length === 0) return;
  const current = buttons.includes(document.activeElement) ? document.activeElement : buttons.at(-1);
  for (const button of buttons) button.tabIndex = button === current ? 0 : -1;
}

export function enableRovingFocus(list) {
  list.addEventListener('keydown', (event) => {
    if (!ROVING_KEYS.has(event.key)) return;
    const buttons = [...list.querySelectorAll('button.fix')];
    const at = buttons.indexOf(document.activeElement);
    if (at < 0) return;
    const next = { ArrowUp: at - 1, ArrowDown: at + 1, Home: 0, End: buttons.length - 1 }[event.key];
    event.preventDefault();
    const target = buttons[Math.max(0, Math.min(buttons.length - 1, next))];
    for (const button of buttons) button.tabIndex = button === target ? 0 : -1;
    target.focus();
  });
}

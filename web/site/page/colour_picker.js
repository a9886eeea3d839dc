// The user's choice of screen colours: for each of background, border and
// auxiliary colour, "best" (left to the search) or one colour fixed, as a
// row of radio buttons shown as swatches.

import { COLOURS, colourCss } from '../common/palette.js';
import { BORDER_COLOUR_COUNT, COLOUR_COUNT } from '../common/geometry.js';

const ROWS = [
  { key: 'bck', id: 'choose-bck', count: COLOUR_COUNT },
  { key: 'brd', id: 'choose-brd', count: BORDER_COLOUR_COUNT },
  { key: 'aux', id: 'choose-aux', count: COLOUR_COUNT },
];
export const BEST = 'best';

function option(key, value, label, swatch) {
  const wrap = document.createElement('label');
  wrap.className = value === BEST ? 'colour-option best' : 'colour-option';
  const input = document.createElement('input');
  input.type = 'radio';
  input.name = `colour-${key}`;
  input.value = String(value);
  input.id = `colour-${key}-${value}`;
  input.setAttribute('aria-label', label);
  input.checked = value === BEST;
  const shown = document.createElement('span');
  if (swatch !== null) {
    shown.style.backgroundColor = swatch;
    shown.title = label;
  } else {
    shown.textContent = 'best';
  }
  wrap.append(input, shown);
  return wrap;
}

// Builds the rows; onChange is called whenever the choice changes.
export function buildColourPicker(onChange) {
  for (const row of ROWS) {
    const container = document.getElementById(row.id);
    container.append(option(row.key, BEST, 'best, as the search finds it', null));
    for (let n = 0; n < row.count; ++n) container.append(option(row.key, n, `${n} ${COLOURS[n].name}`, colourCss(n)));
    // The choice by name, for the eye: a swatch alone does not say which
    // of two near colours it is. The radio buttons say it to a screen reader.
    const chosen = document.createElement('span');
    chosen.className = 'colour-chosen';
    chosen.id = `${row.id}-chosen`;
    chosen.setAttribute('aria-hidden', 'true');
    container.append(chosen);
    container.addEventListener('change', () => {
      showChosen();
      onChange();
    });
  }
  showChosen();
}

function showChosen() {
  for (const row of ROWS) {
    const checked = document.querySelector(`input[name="colour-${row.key}"]:checked`);
    const value = checked?.value ?? BEST;
    document.getElementById(`${row.id}-chosen`).textContent =
      value === BEST ? 'best' : `${value} ${COLOURS[Number(value)].name}`;
  }
}

// { bck, brd, aux }, each a colour number or undefined where the search chooses.
export function fixedColours() {
  const fixed = {};
  for (const row of ROWS) {
    const checked = document.querySelector(`input[name="colour-${row.key}"]:checked`);
    if (checked && checked.value !== BEST) fixed[row.key] = Number(checked.value);
  }
  return fixed;
}

// Fixes the given colours (a missing one goes back to "best").
export function setFixedColours(colours) {
  for (const row of ROWS) {
    const value = colours[row.key] ?? BEST;
    const input = document.getElementById(`colour-${row.key}-${value}`);
    if (input) input.checked = true;
  }
  showChosen();
}

export function setColourPickerDisabled(disabled) {
  for (const row of ROWS)
    for (const input of document.querySelectorAll(`input[name="colour-${row.key}"]`)) input.disabled = disabled;
}

// "background 6 blue fixed, ..." for the status and the result's text.
export function describeFixed(fixed) {
  const names = { bck: 'background', brd: 'border', aux: 'auxiliary colour' };
  const parts = ROWS.filter((row) => fixed[row.key] !== undefined).map(
    (row) => `${names[row.key]} ${fixed[row.key]} ${COLOURS[fixed[row.key]].name}`,
  );
  return parts.join(', ');
}

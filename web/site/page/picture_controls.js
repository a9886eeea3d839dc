// The controls that say how the picture becomes the converter's input: the
// fit (crop to fill, fit inside, stretch), the bars' colour for fit inside,
// and the four adjustments, each with its value shown as text. onChange is
// called on every change, as it happens.

import { FIT_CROP, FIT_INSIDE, FIT_STRETCH } from './crop_geometry.js';
import { buildBarSwatches } from './bar_colours.js';

// Each slider's value as the module takes it, and as the page shows it.
const ADJUSTERS = [
  { id: 'brightness', neutral: 0, value: (v) => v / 100, shown: (v) => String(v) },
  { id: 'contrast', neutral: 0, value: (v) => v / 100, shown: (v) => String(v) },
  { id: 'saturation', neutral: 100, value: (v) => v / 100, shown: (v) => `${v} %` },
  { id: 'gamma', neutral: 100, value: (v) => v / 100, shown: (v) => (v / 100).toFixed(2) },
];

export function createPictureControls({ onChange }) {
  const $ = (id) => document.getElementById(id);
  const fits = { [FIT_CROP]: $('fit-crop'), [FIT_INSIDE]: $('fit-inside'), [FIT_STRETCH]: $('fit-stretch') };
  const barColour = $('bar-colour');

  function fitChosen() {
    if (fits[FIT_INSIDE].checked) return FIT_INSIDE;
    if (fits[FIT_STRETCH].checked) return FIT_STRETCH;
    return FIT_CROP;
  }

  function showValues() {
    for (const a of ADJUSTERS) $(`${a.id}-value`).textContent = a.shown(Number($(a.id).value));
  }

  for (const input of Object.values(fits)) input.addEventListener('change', onChange);
  barColour.addEventListener('input', onChange);
  buildBarSwatches($('bar-swatches'), barColour, onChange);
  for (const a of ADJUSTERS) {
    $(a.id).addEventListener('input', () => {
      showValues();
      onChange();
    });
  }
  $('adjust-reset').addEventListener('click', () => {
    for (const a of ADJUSTERS) $(a.id).value = String(a.neutral);
    showValues();
    onChange();
  });
  showValues();

  return {
    fits,
    barColour,
    // The sliders and their neutral values, for the settings kept.
    adjusters: ADJUSTERS.map((a) => ({ input: $(a.id), neutral: a.neutral })),
    fitChosen,
    barRgb() {
      const hex = barColour.value;
      return [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16));
    },
    adjustments() {
      const values = {};
      for (const a of ADJUSTERS) values[a.id] = a.value(Number($(a.id).value));
      return values;
    },
    showValues,
  };
}

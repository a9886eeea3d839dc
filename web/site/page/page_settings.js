// The page's settings as its controls hold them (the fit, the bars' colour,
// the fixed screen colours, the result's scale and frame, the adjustments,
// the last crop with the picture it was made on),
// kept for the next visit through settings_store.js and put back as the
// page loads; values from storage are taken only where a control has them
// to offer.

import { fixedColours, setFixedColours } from './colour_picker.js';
import { FIT_CROP } from './crop_geometry.js';
import { forgetSettings, loadSettings, saveSettings } from './settings_store.js';

const HEX_COLOUR = /^#[0-9a-f]{6}$/i;
const FIRST_BARS = '#000000';

// fits: the fit's radio buttons by fit; adjusters: { input, neutral } each;
// crop: { get, set } of the kept crop; controls: the elements whose changes
// are kept (their events bubble up to them); onForgotten: called once the
// first settings are back. Gives keep, for changes made elsewhere (the crop).
export function wireSettings({ fits, fitChosen, barColour, showBorder, adjusters, crop, controls, forgetButton, onForgotten }) {
  const scaleInput = (value) => document.querySelector(`input[name="scale"][value="${CSS.escape(String(value))}"]`);

  function current() {
    return {
      fit: fitChosen(),
      bars: barColour.value,
      fixed: fixedColours(),
      scale: document.querySelector('input[name="scale"]:checked').value,
      border: showBorder.checked,
      adjust: Object.fromEntries(adjusters.map((a) => [a.input.id, Number(a.input.value)])),
      crop: crop.get(),
    };
  }

  // Saving waits while settings are being put back, which fires the same
  // events a person's changes do.
  let applying = false;
  const keep = () => {
    if (!applying) saveSettings(current());
  };

  function putBack(kept) {
    if (fits[kept.fit]) fits[kept.fit].checked = true;
    if (typeof kept.bars === 'string' && HEX_COLOUR.test(kept.bars)) {
      barColour.value = kept.bars;
      barColour.dispatchEvent(new Event('input'));
    }
    if (kept.fixed && typeof kept.fixed === 'object') setFixedColours(kept.fixed);
    const scale = scaleInput(kept.scale);
    if (scale) scale.checked = true;
    if (typeof kept.border === 'boolean') showBorder.checked = kept.border;
    for (const { input } of adjusters) {
      const value = Number(kept.adjust?.[input.id]);
      if (Number.isInteger(value) && value >= Number(input.min) && value <= Number(input.max)) input.value = String(value);
    }
    crop.set(keptCrop(kept.crop));
  }

  function apply(kept) {
    if (!kept) return;
    applying = true;
    try {
      putBack(kept);
    } finally {
      applying = false;
    }
  }

  apply(loadSettings());
  for (const control of controls) {
    for (const type of ['change', 'input', 'click']) control.addEventListener(type, keep);
  }
  forgetButton.addEventListener('click', () => {
    forgetSettings();
    apply({
      fit: FIT_CROP,
      bars: FIRST_BARS,
      fixed: {},
      scale: 'fit',
      border: true,
      adjust: Object.fromEntries(adjusters.map((a) => [a.input.id, a.neutral])),
      crop: null,
    });
    onForgotten();
  });
  return { keep };
}

// A kept crop as the page can use it, or null: its centre within the
// picture in proportion, a zoom from 1 (the editor holds it to the
// picture's own most), a quarter-turn count.
function keptCrop(kept) {
  if (!kept || typeof kept !== 'object' || typeof kept.for !== 'string') return null;
  const { x, y, zoom, turns } = kept;
  const share = (v) => Number.isFinite(v) && v >= 0 && v <= 1;
  if (!share(x) || !share(y) || !Number.isFinite(zoom) || zoom < 1 || !Number.isInteger(turns) || turns < 0 || turns > 3) return null;
  return { for: kept.for, turns, x, y, zoom };
}

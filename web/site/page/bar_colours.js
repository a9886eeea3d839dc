// The colour of the bars that "fit inside" puts around a picture: one of the
// 16 screen colours first, as swatches, since a bar of any other colour is
// dithered; any colour is still there, through the colour input beside them.

import { COLOURS } from '../common/palette.js';

const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// container: where the swatches go; input: the <input type="color"> that
// holds the colour; onChange: called when it changes.
export function buildBarSwatches(container, input, onChange) {
  const swatches = COLOURS.map((colour, n) => {
    const wrap = document.createElement('label');
    wrap.className = 'colour-option';
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'bar-swatch';
    radio.id = `bar-swatch-${n}`;
    radio.value = hex(colour.rgb);
    radio.setAttribute('aria-label', `bars in ${n} ${colour.name}`);
    const shown = document.createElement('span');
    shown.style.backgroundColor = radio.value;
    shown.title = `${n} ${colour.name}`;
    wrap.append(radio, shown);
    container.append(wrap);
    radio.addEventListener('change', () => {
      input.value = radio.value;
      onChange();
    });
    return radio;
  });
  // A swatch is shown chosen while the colour is its own.
  const mark = () => {
    for (const radio of swatches) radio.checked = radio.value === input.value.toLowerCase();
  };
  input.addEventListener('input', mark);
  mark();
}

// The 16 display colours by number, as the preview shows them. The page needs
// them only to name the chosen colours and to paint the border frame: the
// preview's pixels come from the converter itself.

export const COLOURS = [
  { name: 'black', rgb: [0, 0, 0] },
  { name: 'white', rgb: [255, 255, 255] },
  { name: 'red', rgb: [182, 31, 33] },
  { name: 'cyan', rgb: [77, 240, 255] },
  { name: 'purple', rgb: [180, 63, 255] },
  { name: 'green', rgb: [68, 226, 55] },
  { name: 'blue', rgb: [26, 52, 255] },
  { name: 'yellow', rgb: [220, 215, 27] },
  { name: 'orange', rgb: [202, 84, 0] },
  { name: 'light orange', rgb: [233, 176, 114] },
  { name: 'pink', rgb: [231, 146, 147] },
  { name: 'light cyan', rgb: [154, 247, 253] },
  { name: 'light purple', rgb: [224, 159, 255] },
  { name: 'light green', rgb: [143, 228, 147] },
  { name: 'light blue', rgb: [130, 144, 255] },
  { name: 'light yellow', rgb: [229, 222, 133] },
];

export function colourCss(number) {
  const [r, g, b] = COLOURS[number].rgb;
  return `rgb(${r}, ${g}, ${b})`;
}

// "6 blue": the number as the screen file holds it, and the name.
export function colourLabel(number) {
  return `${number} ${COLOURS[number].name}`;
}

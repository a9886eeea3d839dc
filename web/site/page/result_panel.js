// The result as the page offers it: the converted screen and the input it
// was made of (for the before/after view), the three colours with their
// names, and its files: the screen file, the input converted, the log at
// once; the PNGs a moment later, once the conversion has ended.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { colourCss, colourLabel } from '../common/palette.js';
import { encodeP6 } from '../pictures/ppm.js';
import { paintRgb } from './paint_rgb.js';
import { offerDownload, withdrawDownload } from './downloads.js';
import { encodePngRgb } from '../pictures/png_file.js';
import '../converter/protocol.js';

const MESSAGE = globalThis.TesseraProtocol;

// The screen picture on offer has this border, as tessera-view --border.
const VIEW_BORDER = 32;

function describeColour(term, number) {
  const dt = document.createElement('dt');
  dt.textContent = term;
  const dd = document.createElement('dd');
  const swatch = document.createElement('span');
  swatch.className = 'swatch';
  swatch.style.backgroundColor = colourCss(number);
  dd.append(swatch, colourLabel(number));
  return [dt, dd];
}

// ask(message) reaches the converter (which keeps the result to draw the
// screen picture from); layout() lays the pictures out again.
export function createResultPanel({ elements: ui, ask, layout }) {
  let result = null; // { key, rgb, colours, screenFile, lines, name }
  let viewNumber = 0;
  let picturesNumber = 0;

  function showBorder() {
    ui.frame.classList.toggle('bordered', ui.showBorder.checked);
    ui.frame.style.backgroundColor = ui.showBorder.checked && result ? colourCss(result.colours.brd) : '';
    layout();
  }

  // The screen picture as tessera-view draws it, at the scale chosen.
  async function offerView() {
    if (!result) return;
    const number = ++viewNumber;
    withdrawDownload(ui.downloadView);
    const scale = Number(ui.viewScale.value);
    const answer = await ask({ type: MESSAGE.VIEW, scale, border: VIEW_BORDER });
    if (number !== viewNumber || !result) return;
    const png = await encodePngRgb(answer.rgb, answer.width, answer.height);
    offerDownload(ui.downloadView, png, `${result.name}-screen-${scale}x.png`);
  }

  ui.viewScale.addEventListener('change', () => offerView());
  ui.showBorder.addEventListener('change', showBorder);

  return {
    get result() {
      return result;
    },
    // next: { key, rgb, colours, screenFile, lines, name }, the conversion's
    // input (rgb) and settings (key); preview: its RGB pixels.
    show(next, preview) {
      result = next;
      const { colours, name } = next;
      paintRgb(ui.resultCanvas, preview);
      paintRgb(ui.beforeCanvas, next.rgb);
      const names = `background ${colourLabel(colours.bck)}, border ${colourLabel(colours.brd)}, auxiliary colour ${colourLabel(colours.aux)}`;
      ui.resultCanvas.setAttribute('aria-label', `The converted screen, in ${names}`);
      ui.colours.replaceChildren(
        ...describeColour('background (bck)', colours.bck),
        ...describeColour('border (brd)', colours.brd),
        ...describeColour('auxiliary (aux)', colours.aux),
      );
      offerDownload(ui.downloadScreen, new Blob([next.screenFile], { type: 'application/octet-stream' }), `${name}-screen.bin`);
      // The PNGs come after the conversion has ended (see offerPictures);
      // none of the result before stays on offer meanwhile.
      withdrawDownload(ui.downloadPreview);
      withdrawDownload(ui.downloadView);
      offerDownload(
        ui.downloadResultInput,
        new Blob([encodeP6(next.rgb)], { type: 'image/x-portable-pixmap' }),
        // Not the name of the input on offer above, which follows the settings.
        `${name}-converted-input.ppm`,
      );
      offerDownload(ui.downloadLog, new Blob([next.lines.join('')], { type: 'text/plain' }), `${name}-log.txt`);
      ui.noResult.hidden = true;
      ui.resultShown.hidden = false;
      showBorder();
    },
    // The result's PNGs, encoded once the conversion has ended rather than
    // inside it (tens of milliseconds): the preview is on the page already
    // as pixels, and a link appears as soon as its file is made.
    async offerPictures(preview) {
      const number = ++picturesNumber;
      const { name } = result;
      const png = await encodePngRgb(preview, PICTURE_WIDTH, PICTURE_HEIGHT);
      if (number !== picturesNumber) return;
      offerDownload(ui.downloadPreview, png, `${name}-preview.png`);
      await offerView();
    },
    showBorder,
  };
}

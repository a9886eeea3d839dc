// A converted sequence as the page shows and offers it: the animation
// played as the machine shows it (each frame's screen as tessera-view draws
// it, in its border), a timeline that marks where the colours change, each
// frame's error and changed cells, the program's closing lines, and the
// files: a zip of every frame's screen file, the delta file and the frames
// as the converter got them, and the animation as an animated PNG.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { colourLabel } from '../common/palette.js';
import { encodeP6 } from '../pictures/ppm.js';
import { offerDownload, withdrawDownload } from './downloads.js';
import { zipStored } from '../files/zip_store.js';
import { encodeApng } from '../files/apng_file.js';
import '../converter/protocol.js';

const MESSAGE = globalThis.TesseraProtocol;

// The player's screens have this border, as tessera-view --border; the
// picture's 224 x 283 lie that far in.
const PLAYER_BORDER = 16;
const DEFAULT_RATE = 10;
const MOST_RATE = 60;
// Frames drawn and kept for the player at once; more are drawn again.
const KEPT_VIEWS = 64;

function coloursText({ bck, brd, aux }) {
  return `bck=${bck}, brd=${brd}, aux=${aux}`;
}

// The lines tessera-frames ends with, from the module's summary, the frames
// by their names in the zip.
export function closingLines(summary, names, choices) {
  const lines = [];
  const frameName = (k) => `${names[k]}.ppm`;
  if (summary.split) {
    const changes = summary.runs.length - 1;
    lines.push(
      `scene cuts: ${changes} ${changes === 1 ? 'change' : 'changes'}, found in ${summary.rounds} ${summary.rounds === 1 ? 'round' : 'rounds'} after the first pass (${summary.exactMeasures} totals measured again exactly)`,
    );
    for (const run of summary.runs) {
      const which =
        run.first === run.last
          ? `frame ${run.first + 1} (${frameName(run.first)})`
          : `frames ${run.first + 1} to ${run.last + 1} (${frameName(run.first)} to ${frameName(run.last)})`;
      lines.push(`${which}: ${coloursText(run.colours)}; error=${run.error}`);
    }
  }
  summary.frames.forEach((frame, k) => {
    let line = `${frameName(k)}: error=${frame.error}`;
    if (choices.steady !== null) {
      line += `; drawn error=${frame.drawnError}`;
      if (k > 0) line += `; ${frame.kept} of 1008 cells kept`;
    }
    if (k > 0) line += `; ${frame.changed} cells changed`;
    if (choices.compare) line += `; alone ${coloursText(frame.own)}; error=${frame.ownError}`;
    lines.push(line);
  });
  if (choices.steady !== null)
    lines.push(
      `drawn error over the sequence: ${summary.drawnError}, ${summary.steadyPrice} above every cell drawn anew (error=${summary.drawnAnewError})`,
    );
  if (choices.compare) {
    if (summary.split) {
      for (const row of summary.byChanges)
        lines.push(
          `at most ${row.changes} ${row.changes === 1 ? 'change' : 'changes'}: ${row.runs} ${row.runs === 1 ? 'run' : 'runs'}, error=${row.error}, ${row.price} above the frames' own best`,
        );
      const runs = summary.runs.length;
      lines.push(`${runs} ${runs === 1 ? 'run' : 'runs'}: error=${summary.error}, ${summary.price} above the frames' own best (error=${summary.ownError})`);
    } else {
      lines.push(`shared ${coloursText(summary.runs[0].colours)}: error=${summary.error}, ${summary.price} above the frames' own best (error=${summary.ownError})`);
    }
  }
  return lines;
}

// The command that gives the zip's files from its frames, each name quoted
// for a POSIX shell.
export function commandLine(options, names) {
  const quoted = (name) => `'${name.replaceAll("'", "'\\''")}.ppm'`;
  return ['tessera-frames', ...options, '--delta SEQUENCE.delta', 'OUT', ...names.map(quoted)].join(' ');
}

// elements: the player's and the files' (see index.html); ask(message)
// reaches the converter, which keeps the sequence to draw its frames from.
export function createSequenceResult({ elements: ui, ask }) {
  let result = null; // { names, inputs, screenFiles, delta, summary, choices, options, previews, number }
  let shown = 0;
  let playing = null; // the timer of the next frame
  let views = new Map(); // frame -> { width, height, rgb }, the latest last
  let results = 0;

  function rate() {
    const value = Number(ui.rate.value);
    return Number.isInteger(value) && value >= 1 && value <= MOST_RATE ? value : DEFAULT_RATE;
  }

  async function viewOf(k) {
    if (views.has(k)) {
      const view = views.get(k);
      views.delete(k);
      views.set(k, view);
      return view;
    }
    const number = result.number;
    const view = await ask({ type: MESSAGE.FRAME_VIEW, frame: k, scale: 1, border: PLAYER_BORDER });
    if (!result || number !== result.number) return null;
    views.set(k, view);
    if (views.size > KEPT_VIEWS) views.delete(views.keys().next().value);
    return view;
  }

  // The frame's screen; with "before and after", the converter's input of
  // it over the picture's part left of the divider.
  function paint(view, k) {
    const scale = Number(ui.scale.value);
    ui.canvas.width = view.width;
    ui.canvas.height = view.height;
    ui.canvas.style.width = `${view.width * scale}px`;
    ui.canvas.style.height = `${view.height * scale}px`;
    const image = new ImageData(view.width, view.height);
    for (let i = 0, o = 0; o < view.rgb.length; i += 4, o += 3) {
      image.data[i] = view.rgb[o];
      image.data[i + 1] = view.rgb[o + 1];
      image.data[i + 2] = view.rgb[o + 2];
      image.data[i + 3] = 255;
    }
    if (ui.compare.checked) {
      const input = result.inputs[k];
      const columns = Math.round((PICTURE_WIDTH * Number(ui.divider.value)) / 100);
      for (let y = 0; y < PICTURE_HEIGHT; ++y)
        for (let x = 0; x < columns; ++x) {
          const from = 3 * (y * PICTURE_WIDTH + x);
          const to = 4 * ((PLAYER_BORDER + y) * view.width + PLAYER_BORDER + x);
          image.data[to] = input[from];
          image.data[to + 1] = input[from + 1];
          image.data[to + 2] = input[from + 2];
        }
    }
    ui.canvas.getContext('2d').putImageData(image, 0, 0);
  }

  function describeFrame(k) {
    const frame = result.summary.frames[k];
    const run = result.summary.runs.find((r) => r.first <= k && k <= r.last);
    const colours = run.colours;
    let text = `Frame ${k + 1} of ${result.names.length}, ${result.names[k]}: error ${frame.error}`;
    if (k > 0) text += `, ${frame.changed} of 1008 cells changed`;
    if (result.choices.steady !== null && k > 0) text += `, ${frame.kept} kept`;
    text += `; background ${colourLabel(colours.bck)}, border ${colourLabel(colours.brd)}, auxiliary ${colourLabel(colours.aux)}.`;
    if (run.first === k && k > 0) text += ' The colours change here.';
    ui.frameText.textContent = text;
    ui.canvas.setAttribute('aria-label', `The converted frame ${k + 1} of ${result.names.length}`);
  }

  async function show(k) {
    if (!result) return;
    shown = k;
    ui.timeline.value = String(k);
    describeFrame(k);
    const view = await viewOf(k);
    if (view && shown === k) paint(view, k);
  }

  function stop() {
    if (playing !== null) clearTimeout(playing);
    playing = null;
    ui.play.textContent = 'Play';
    ui.play.setAttribute('aria-pressed', 'false');
  }

  function play() {
    if (!result) return;
    ui.play.textContent = 'Pause';
    ui.play.setAttribute('aria-pressed', 'true');
    const step = async () => {
      const started = performance.now();
      let next = shown + 1;
      if (next >= result.names.length) {
        if (!ui.loop.checked) {
          stop();
          return;
        }
        next = 0;
      }
      await show(next);
      if (playing === null) return;
      playing = setTimeout(step, Math.max(0, 1000 / rate() - (performance.now() - started)));
    };
    playing = setTimeout(step, 1000 / rate());
  }

  ui.play.addEventListener('click', () => (playing === null ? play() : stop()));
  ui.back.addEventListener('click', () => {
    stop();
    if (result) show((shown + result.names.length - 1) % result.names.length);
  });
  ui.forward.addEventListener('click', () => {
    stop();
    if (result) show((shown + 1) % result.names.length);
  });
  ui.timeline.addEventListener('input', () => {
    stop();
    show(Number(ui.timeline.value));
  });
  ui.scale.addEventListener('change', () => {
    if (result) show(shown);
    offerAnimation();
  });
  ui.rate.addEventListener('change', () => offerAnimation());
  const compareChanged = () => {
    ui.dividerLabel.hidden = !ui.compare.checked;
    if (result) show(shown);
  };
  ui.compare.addEventListener('change', compareChanged);
  ui.divider.addEventListener('input', () => {
    if (result) show(shown);
  });
  ui.loop.addEventListener('change', () => offerAnimation());

  function markCuts() {
    const cuts = result.summary.runs.slice(1).map((run) => run.first);
    ui.cuts.replaceChildren(
      ...cuts.map((k) => {
        const option = document.createElement('option');
        option.value = String(k);
        option.label = `frame ${k + 1}`;
        return option;
      }),
    );
    ui.marks.replaceChildren(
      ...result.summary.runs.map((run) => {
        const item = document.createElement('li');
        const go = document.createElement('button');
        go.type = 'button';
        const frames = run.first === run.last ? `frame ${run.first + 1}` : `frames ${run.first + 1} to ${run.last + 1}`;
        go.textContent = `${frames}: ${coloursText(run.colours)}`;
        go.addEventListener('click', () => {
          stop();
          show(run.first);
        });
        item.append(go);
        return item;
      }),
    );
  }

  // The zip, as the program would write the files: NAME.bin (and
  // NAME.preview.ppm) for each frame, SEQUENCE.delta, and the frames as
  // NAME.ppm with the command that converts them.
  async function offerZip() {
    const { number, names } = result;
    const files = [];
    for (let k = 0; k < names.length; ++k) {
      files.push({ name: `${names[k]}.ppm`, bytes: encodeP6(result.inputs[k]) });
      files.push({ name: `${names[k]}.bin`, bytes: result.screenFiles[k] });
      if (result.previews) {
        const { rgb } = await ask({ type: MESSAGE.FRAME_PREVIEW, frame: k });
        if (!result || result.number !== number) return;
        files.push({ name: `${names[k]}.preview.ppm`, bytes: encodeP6(rgb) });
      }
    }
    files.push({ name: 'SEQUENCE.delta', bytes: result.delta });
    const command = commandLine(result.options, names);
    files.push({ name: 'COMMAND.txt', bytes: new TextEncoder().encode(`${command}\n`) });
    offerDownload(ui.downloadZip, zipStored(files), `${result.base}-frames.zip`);
  }

  let animationNumber = 0;
  async function offerAnimation() {
    if (!result) return;
    const number = ++animationNumber;
    withdrawDownload(ui.downloadAnimation);
    const scale = Number(ui.scale.value);
    const frames = [];
    let size = null;
    for (let k = 0; k < result.names.length; ++k) {
      const view = await ask({ type: MESSAGE.FRAME_VIEW, frame: k, scale, border: PLAYER_BORDER });
      if (number !== animationNumber || !result) return;
      size = view;
      frames.push(view.rgb);
    }
    const apng = await encodeApng(frames, size.width, size.height, { numerator: 1, denominator: rate(), loop: ui.loop.checked });
    if (number !== animationNumber || !result) return;
    offerDownload(ui.downloadAnimation, apng, `${result.base}-animation-${scale}x.png`);
  }

  return {
    get result() {
      return result;
    },
    // A sequence converted: shown from its first frame, its files offered.
    async show({ base, names, inputs, screenFiles, delta, summary, choices, options, previews }) {
      stop();
      views = new Map();
      result = { number: ++results, base, names, inputs, screenFiles, delta, summary, choices, options, previews };
      ui.section.hidden = false;
      ui.timeline.max = String(names.length - 1);
      markCuts();
      ui.lines.textContent = closingLines(summary, names, choices).join('\n');
      withdrawDownload(ui.downloadZip);
      withdrawDownload(ui.downloadAnimation);
      await show(0);
      await offerZip();
      offerAnimation().catch(() => {});
    },
    clear() {
      stop();
      result = null;
      views = new Map();
      ui.section.hidden = true;
      withdrawDownload(ui.downloadZip);
      withdrawDownload(ui.downloadAnimation);
    },
    rate,
  };
}

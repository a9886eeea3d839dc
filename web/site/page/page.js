// The page's order of things: a picture comes in (picture_intake.js), the
// module makes the converter's input of it under the controls shown
// (preparation.js), workers convert it (converter.js) as the life cycle
// allows (conversion_life.js), its progress shown as it comes, and the
// result is shown and offered as files (result_panel.js). A result stays
// until a new one is ready; a change of settings only marks it as older.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { FIT_INSIDE, FIT_STRETCH, fitRegion, relativeCropTurnedRight } from './crop_geometry.js';
import { createCropEditor } from './crop_editor.js';
import { buildColourPicker, describeFixed, fixedColours, setColourPickerDisabled, setFixedColours } from './colour_picker.js';
import { encodeP6 } from '../pictures/ppm.js';
import { paintRgb } from './paint_rgb.js';
import { readFrameSource } from '../pictures/animation_file.js';
import { frameThumbnail, framesOf, rateFor } from '../pictures/sequence_frames.js';
import { baseName, offerDownload } from './downloads.js';
import { ANNOUNCE_INTERVAL, createConversionProgress } from './progress_panel.js';
import { createResultPanel } from './result_panel.js';
import { createConverter } from '../converter/converter.js';
import { createPictureControls } from './picture_controls.js';
import { wirePictureSources } from '../pictures/picture_sources.js';
import { createResultView } from './result_view.js';
import { keepForOffline } from './offline.js';
import { wireSettings } from './page_settings.js';
import { createPictureIntake } from '../pictures/picture_intake.js';
import { editorBitmap } from '../pictures/editor_bitmap.js';
import { CONVERTING, DONE, canConvert, createConversionLife, takesPicture } from './conversion_life.js';
import { createPreparation } from '../pictures/preparation.js';
import { createFrameStrip, frameNames } from './frame_strip.js';
import { prepareFrames, readSequenceChoices } from './sequence_conversion.js';
import { createSequenceResult } from './sequence_result.js';
import { createPriceTable } from './sequence_prices.js';
import '../converter/protocol.js';

const MESSAGE = globalThis.TesseraProtocol;

// Search workers beyond this add start-up time and memory for little gain:
// the search has about a thousand combinations to share.
const MAX_WORKERS = 16;
// The most frames of a sequence, whatever the converter could hold: the page
// keeps each frame's input too (200 KB), and a tab seldom has more than a
// few GB in all.
const MOST_SEQUENCE_FRAMES = 1000;
// The largest whole scale the input is shown at: it is there to be compared
// with the editor, not inspected (the result view zooms).
const MAX_SHOWN_SCALE = 2;

const $ = (id) => document.getElementById(id);
const ui = {
  picture: $('picture'),
  dropZone: $('drop-zone'),
  message: $('picture-message'),
  pictureName: $('picture-name'),
  pictureNote: $('picture-note'),
  fit: $('fit'),
  barColourLabel: $('bar-colour-label'),
  cropEditor: $('crop-editor'),
  cropAndInput: $('crop-and-input'),
  inputCanvas: $('input-canvas'),
  downloadInput: $('download-input'),
  convert: $('convert'),
  stop: $('stop'),
  status: $('status'),
  ditherProgress: $('dither-progress'),
  ditherTally: $('dither-tally'),
  searchProgress: $('search-progress'),
  searchTally: $('search-tally'),
  searchLog: $('search-log'),
  showLines: $('show-lines'),
  result: $('result'),
  stale: $('stale'),
  scaleFit: $('scale-fit'),
  showBorder: $('show-border'),
  noResult: $('no-result'),
  resultShown: $('result-shown'),
  frame: $('frame'),
  resultCanvas: $('result-canvas'),
  colours: $('colours'),
  downloadScreen: $('download-screen'),
  downloadPreview: $('download-preview'),
  downloadView: $('download-view'),
  viewScale: $('view-scale'),
  downloadResultInput: $('download-result-input'),
  downloadLog: $('download-log'),
};
const state = {
  name: null, // base name of the picture's file, for the downloads
  restartReason: null, // why the converter was started again, until it is ready
  prepareFailed: false, // the message shown says that the input could not be made
  run: null, // the conversion under way
  pendingFiles: null, // files dropped during a conversion
  startedAt: 0,
  keepCrop: null, // the crop, in proportion, for the next frame of a sequence shown
  // The last crop made, kept with the settings for the picture (or the set
  // of frames) it was made on: { for, turns, x, y, zoom }, in proportion.
  cropKept: null,
  mostFrames: null, // the most frames the converter holds
};

const life = createConversionLife((now) => {
  document.body.dataset.life = now;
  updateControls();
});

// One search worker per core, or the number in the page's address as
// ?workers=N (0 to MAX_WORKERS), as the tests use it; with 0 the coordinator
// measures every combination itself, as it does while no worker is ready.
function searchWorkerCount() {
  const asked = Number.parseInt(new URLSearchParams(window.location.search).get('workers') ?? '', 10);
  if (Number.isInteger(asked)) return Math.min(MAX_WORKERS, Math.max(0, asked));
  return Math.min(MAX_WORKERS, Math.max(1, navigator.hardwareConcurrency || 1));
}

// For the tests alone: ?test-fault=trap or ?test-fault=silent makes the
// first search worker fail mid-search (see converter/search_worker.js), and
// ?test-fault=coordinator-search or coordinator-fit the first coordinator
// (see converter/coordinator.js).
function plantedFaults() {
  const fault = new URLSearchParams(window.location.search).get('test-fault');
  if (fault === 'trap' || fault === 'silent') return { search: fault };
  if (fault === 'coordinator-search' || fault === 'coordinator-fit') return { coordinator: fault };
  return {};
}

// For the tests alone: ?simd=plain has the converter run its module built
// without relaxed SIMD (see converter/coordinator.js) in a browser that has it, and
// ?threads=off search workers in a page that could search on threads.
function plainSimdAsked() {
  return new URLSearchParams(window.location.search).get('simd') === 'plain';
}
function noThreadsAsked() {
  return new URLSearchParams(window.location.search).get('threads') === 'off';
}

// The search workers that took part, and those that stopped on the way,
// whose combinations the others took over; or the threads searched on. With
// no worker answering (none asked for, or none ready before the converter,
// measuring meanwhile, had settled everything: a matter of timing, so one
// browser may say it where another names a worker) the search ran on the
// converter's own thread, and the status says so in the same words for a
// picture and a sequence.
function workersRun(count, stopped = 0, threads = false) {
  if (threads) return count === 1 ? '1 thread' : `${count} threads`;
  const run = count === 0 ? "the converter's own thread" : count === 1 ? '1 worker' : `${count} workers`;
  return stopped > 0 ? `${run} (${stopped} stopped)` : run;
}

const converter = createConverter({
  workerCount: searchWorkerCount(),
  faults: plantedFaults(),
  plainSimd: plainSimdAsked(),
  noThreads: noThreadsAsked(),
  messages: (message) => takeMessage(message),
  restarted: (reason) => converterRestarted(reason),
  dead: (reason) => converterDead(reason),
});
const ask = (message, transfer) => converter.ask(message, transfer);

function setStatus(text) {
  if (ui.status.textContent !== text) ui.status.textContent = text;
}

const controls = createPictureControls({ onChange: () => schedulePrepare() });
const { fitChosen } = controls;

const cropEditor = createCropEditor({
  stage: $('crop-stage'),
  canvas: $('source-canvas'),
  frame: $('crop-frame'),
  zoomIn: $('zoom-in'),
  zoomOut: $('zoom-out'),
  zoomValue: $('zoom-value'),
  help: $('crop-help'),
  numbers: { box: $('crop-numbers'), left: $('crop-left'), top: $('crop-top'), width: $('crop-width'), height: $('crop-height') },
  onChange: () => {
    keepCrop();
    schedulePrepare();
  },
});

// What a kept crop belongs to: the picture's name, or a sequence's names in
// order of name, which a reordering does not change.
function pictureKey() {
  if (frameStrip.frames.length > 1) return JSON.stringify(frameStrip.frames.map((frame) => frame.file.name).sort());
  return JSON.stringify([intake.shown?.fileName ?? '']);
}

let settings = null;
function keepCrop() {
  const relative = cropEditor.relativeCrop;
  if (!relative || !intake.shown) return;
  state.cropKept = { for: pictureKey(), turns: intake.shown.turns, ...relative };
  settings?.keep();
}

// The crop kept for this picture, turned as the picture now is; null (the
// frame centred) for any other picture.
function keptCropFor(shown) {
  const kept = state.cropKept;
  if (!kept || kept.for !== pictureKey()) return null;
  let relative = { x: kept.x, y: kept.y, zoom: kept.zoom };
  for (let k = (shown.turns - kept.turns + 4) % 4; k > 0; --k) relative = relativeCropTurnedRight(relative);
  return relative;
}

// What the converter's input is made of, as a key.
function inputKey() {
  if (!intake.shown) return null;
  const region = intake.shown.exact
    ? null
    : fitRegion(intake.shown.width, intake.shown.height, fitChosen(), cropEditor.crop);
  return JSON.stringify({
    picture: intake.shown.number,
    turns: intake.shown.turns,
    fit: intake.shown.exact ? 'exact' : fitChosen(),
    region,
    bars: fitChosen() === FIT_INSIDE ? controls.barRgb() : null,
    adjust: controls.adjustments(),
  });
}

// What a conversion is made of: a result made of other settings is marked
// as older.
function settingsKey() {
  const input = inputKey();
  return input === null ? null : JSON.stringify({ input, fixed: fixedColours() });
}

// The whole multiple of its size a 224 x 283 picture is shown at: as large
// as the room allows, up to most; on a screen narrower than the picture
// itself, as wide as there is room, still drawn crisp.
function showAtScale(canvas, room, most) {
  const whole = Math.floor(room / PICTURE_WIDTH);
  const scale = Math.max(1, Math.min(most, whole));
  const width = whole >= 1 ? PICTURE_WIDTH * scale : room;
  canvas.style.width = `${width}px`;
  canvas.style.height = `${(width * PICTURE_HEIGHT) / PICTURE_WIDTH}px`;
}

function roomFor(element) {
  const style = getComputedStyle(element);
  return element.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
}

// The editor and the input side by side wherever the editor keeps at least
// this much room beside the input at 1x; below that, the input is a small
// picture of this share of the room beside the editor.
const MIN_EDITOR_WIDTH = 256;
const INSET_SHARE = 0.3;
const INSET_MIN_WIDTH = 80;

function layoutInput() {
  const room = roomFor($('choose'));
  const editing = !ui.cropEditor.hidden;
  const gap = parseFloat(getComputedStyle(ui.cropAndInput).columnGap) || 0;
  const side = editing && room >= MIN_EDITOR_WIDTH + gap + PICTURE_WIDTH;
  ui.cropAndInput.classList.toggle('side', side);
  ui.cropAndInput.classList.toggle('inset', editing && !side);
  if (!editing) {
    showAtScale(ui.inputCanvas, room, MAX_SHOWN_SCALE);
  } else if (side) {
    const most = Math.floor((room - gap - MIN_EDITOR_WIDTH) / PICTURE_WIDTH);
    showAtScale(ui.inputCanvas, PICTURE_WIDTH * Math.max(1, most), MAX_SHOWN_SCALE);
  } else {
    const width = Math.max(INSET_MIN_WIDTH, Math.min(PICTURE_WIDTH, Math.round(room * INSET_SHARE)));
    ui.inputCanvas.style.width = `${width}px`;
    ui.inputCanvas.style.height = `${(width * PICTURE_HEIGHT) / PICTURE_WIDTH}px`;
  }
}

const resultView = createResultView({
  view: $('result-view'),
  stack: $('result-stack'),
  resultCanvas: $('result-canvas'),
  beforeCanvas: $('before-canvas'),
  divider: $('divider'),
  onScaleChange: (scale) => {
    $(`scale-${scale}`).checked = true;
    layoutPictures();
  },
});
$('compare').addEventListener('change', () => resultView.setComparing($('compare').checked));

const resultPanel = createResultPanel({
  elements: {
    frame: ui.frame,
    showBorder: ui.showBorder,
    resultCanvas: ui.resultCanvas,
    beforeCanvas: $('before-canvas'),
    colours: ui.colours,
    downloadScreen: ui.downloadScreen,
    downloadPreview: ui.downloadPreview,
    downloadView: ui.downloadView,
    viewScale: ui.viewScale,
    downloadResultInput: ui.downloadResultInput,
    downloadLog: ui.downloadLog,
    noResult: ui.noResult,
    resultShown: ui.resultShown,
  },
  ask,
  layout: () => layoutPictures(),
});

function layoutPictures() {
  layoutInput();
  const scale = ui.scaleFit.checked ? null : Number(document.querySelector('input[name="scale"]:checked').value);
  const framed = ui.showBorder.checked ? 2 * parseFloat(getComputedStyle(ui.frame).paddingLeft || '0') : 0;
  // Fitted, the result is as large as the window's height also allows, so
  // that the whole of it is in view at once.
  resultView.layout(scale, roomFor($('work')) - framed, window.innerHeight - 8 * 16 - framed);
  cropEditor.layout();
}
window.addEventListener('resize', layoutPictures);

function updateControls() {
  const idle = life.state !== CONVERTING;
  const fitted = intake.shown !== null && !intake.shown.exact;
  ui.convert.disabled = !(canConvert(life.state) && !intake.reading);
  ui.convert.hidden = !idle;
  ui.stop.hidden = idle;
  $('convert-here').disabled = ui.convert.disabled || !idle;
  $('sequence-price-first').disabled = ui.convert.disabled || !idle;
  if (frameStrip.active) priceTable.setKey(sequenceKey());
  $('sequence-choice').hidden = !frameStrip.active;
  $('dither-label').textContent = frameStrip.active ? 'frames drawn' : 'lines dithered';
  ui.convert.textContent = frameStrip.active ? `Convert ${frameStrip.frames.length} frames` : 'Convert';
  ui.fit.disabled = !fitted;
  $('turn-right').disabled = !(idle && !intake.reading);
  ui.barColourLabel.hidden = !(fitted && fitChosen() === FIT_INSIDE);
  if (ui.cropEditor.hidden === fitted) {
    ui.cropEditor.hidden = !fitted;
    layoutInput();
  }
  cropEditor.setFit(fitted ? fitChosen() : FIT_STRETCH);
  const key = settingsKey();
  ui.stale.hidden = !(resultPanel.result && key !== null && key !== resultPanel.result.key);
}

function describeInput() {
  if (!intake.shown) return 'The picture the converter gets: none yet';
  const how = intake.shown.exact
    ? 'taken as it is'
    : { crop: 'cropped to fill', inside: 'fitted inside', stretch: 'stretched' }[fitChosen()];
  return `The picture the converter gets, ${PICTURE_WIDTH} × ${PICTURE_HEIGHT}: ${state.name}, ${how}`;
}

// Where the input stands against the settings, said to the life cycle: a
// fit waiting or under way, made, or not to be made.
function tellInput() {
  if (!intake.shown) return;
  // Settings changed during a conversion make its result an older one.
  const older = life.state === DONE && resultPanel.result?.key !== settingsKey();
  if (preparation.behind || older) life.go('change');
  if (!preparation.behind) life.go(preparation.isCurrent() ? 'prepared' : 'unprepared');
}

// The figure's data-preparing says whether the input shown is behind the
// settings, for anyone who must wait.
const preparation = createPreparation({
  ask: (message) => ask(message),
  request: () => {
    // Nothing is fitted of a picture the converter does not hold.
    if (!intake.shown || !intake.holdsShown) return null;
    const fit = intake.shown.exact ? FIT_STRETCH : fitChosen();
    const region = intake.shown.exact
      ? { left: 0, top: 0, right: PICTURE_WIDTH, bottom: PICTURE_HEIGHT }
      : fitRegion(intake.shown.width, intake.shown.height, fit, cropEditor.crop);
    return { message: { type: MESSAGE.FIT, mode: fit, region, bars: controls.barRgb(), adjust: controls.adjustments() }, key: inputKey() };
  },
  onPrepared: ({ rgb }) => {
    if (state.prepareFailed) {
      ui.message.hidden = true;
      state.prepareFailed = false;
    }
    paintRgb(ui.inputCanvas, rgb);
    ui.inputCanvas.setAttribute('aria-label', describeInput());
    offerDownload(ui.downloadInput, new Blob([encodeP6(rgb)], { type: 'image/x-portable-pixmap' }), `${state.name}-input.ppm`);
  },
  onFailed: (error) => {
    showMessage(`The picture could not be prepared: ${error.message}.`);
    state.prepareFailed = true;
  },
  onBehind: (behind) => {
    if (behind) $('input-figure').dataset.preparing = 'true';
    else delete $('input-figure').dataset.preparing;
    tellInput();
    if (!behind && preparation.isCurrent() && life.state !== CONVERTING && (!resultPanel.result || state.newPicture)) {
      state.newPicture = false;
      setStatus('Ready to convert.');
    }
  },
});
// The controls follow a change at once (the fit's choices, the older result
// marked), the input a frame later.
function schedulePrepare() {
  updateControls();
  preparation.schedule();
}

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = false;
  state.prepareFailed = false;
}

function showNote(text) {
  ui.pictureNote.textContent = text ?? '';
  ui.pictureNote.hidden = !text;
}

const TURNED = ['', ', turned 90° right', ', turned 180°', ', turned 90° left'];

const intake = createPictureIntake({
  read: readFrameSource,
  ask,
  makeBitmap: async (rgba, width, height) => editorBitmap(await createImageBitmap(new ImageData(rgba, width, height))),
  viewBitmap: editorBitmap,
  accept: (shown, before) => {
    // From here the old picture's input is gone: Convert waits for this one's.
    preparation.forget();
    ui.message.hidden = true;
    showNote(shown.note);
    state.name = baseName(shown.fileName);
    if (shown.exact) {
      cropEditor.clear();
      ui.pictureName.textContent = `${shown.fileName}: a ${PICTURE_WIDTH} × ${PICTURE_HEIGHT} P6 picture, taken as it is.`;
    } else {
      const { width, height } = shown;
      ui.pictureName.textContent =
        `${shown.fileName}: ${width} × ${height}${TURNED[shown.turns]}, fitted to ${PICTURE_WIDTH} × ${PICTURE_HEIGHT}.`;
      cropEditor.show(shown.bitmap, state.keepCrop ?? keptCropFor(shown), shown);
    }
    state.keepCrop = null;
    // A status of the last conversion is not this picture's.
    state.newPicture = true;
    // Once the editor has the picture, whose crop the settings are made of.
    life.go('picture');
    // Shown first, so that the editor has its room to lay the picture out in.
    updateControls();
    cropEditor.layout();
    // Closed once the editor has let go of it.
    if (before?.bitmap && before.bitmap !== shown.bitmap) before.bitmap.close();
    preparation.start();
  },
  refuse: (text) => showMessage(text),
  busy: () => updateControls(),
  restored: () => preparation.start(),
});

// One picture, or several: the frames of a sequence, the first shown.
async function takeFiles(files) {
  files = files.filter(Boolean);
  if (files.length === 0) return;
  state.keepCrop = null;
  if (!takesPicture(life.state)) {
    // Taken once the conversion ends, which it must not change midway.
    state.pendingFiles = files;
    const what = files.length === 1 ? `“${files[0].name}” is` : `The ${files.length} pictures are`;
    showNote(`${what} taken as soon as this conversion ends.`);
    return;
  }
  const taken = await framesOf(files);
  if (taken.refused) {
    showMessage(`“${taken.refused.name}” cannot be used: ${taken.refused.reason}.`);
    return;
  }
  if (taken.frames.length > 1) {
    if (taken.delays.length > 0) $('player-rate').value = String(rateFor(taken.delays));
    frameStrip.set(taken.frames);
    intake.take(frameStrip.currentFile);
  } else {
    frameStrip.clear();
    intake.take(taken.frames[0].file);
  }
  updateControls();
}

$('turn-right').addEventListener('click', () => {
  if (!takesPicture(life.state) || intake.reading) return;
  // The crop turns with the picture.
  const relative = cropEditor.relativeCrop;
  if (relative) state.keepCrop = relativeCropTurnedRight(relative);
  intake.turn();
});

const frameStrip = createFrameStrip({
  elements: {
    section: $('sequence'),
    list: $('frame-strip'),
    summary: $('sequence-summary'),
    previous: $('frame-previous'),
    next: $('frame-next'),
    single: $('sequence-single'),
  },
  onShow: (k) => {
    state.keepCrop = cropEditor.relativeCrop;
    intake.take(frameStrip.frames[k].file, intake.shown?.turns ?? 0);
  },
  onChange: () => updateControls(),
  thumbnail: frameThumbnail,
  onSingle: (file) => {
    updateControls();
    if (file && file.name !== intake.shown?.fileName) {
      state.keepCrop = cropEditor.relativeCrop;
      intake.take(file, intake.shown?.turns ?? 0);
    }
  },
});

const priceTable = createPriceTable({
  elements: {
    section: $('sequence-prices'),
    rows: $('sequence-price-rows'),
    frames: $('sequence-prices-frames'),
    own: $('sequence-prices-own'),
    stale: $('sequence-prices-stale'),
  },
  // The number chosen becomes the choice, and Convert is next.
  use: (changes) => {
    if (changes === 0) $('sequence-shared').checked = true;
    else {
      $('sequence-at-cuts').checked = true;
      $('sequence-changes').value = String(changes);
    }
    ui.convert.focus();
  },
});
$('sequence-price-first').addEventListener('click', () => {
  if (ui.convert.disabled || !frameStrip.active) return;
  convertSequence({ priceOnly: true });
});

wirePictureSources({
  chooser: ui.picture,
  dropZone: ui.dropZone,
  pasteButton: $('paste-picture'),
  sampleButton: $('demo-picture'),
  onFiles: takeFiles,
  onMessage: showMessage,
});

buildColourPicker(() => updateControls());

for (const input of document.querySelectorAll('input[name="scale"]')) input.addEventListener('change', layoutPictures);
ui.showLines.addEventListener('change', () => {
  ui.searchLog.classList.toggle('lines', ui.showLines.checked);
  // The lines make every entry taller: the list stays at its end, the
  // winner in view.
  ui.searchLog.scrollTop = ui.searchLog.scrollHeight;
});

const progress = createConversionProgress({
  log: ui.searchLog,
  searchProgress: ui.searchProgress,
  searchTally: ui.searchTally,
  ditherProgress: ui.ditherProgress,
  ditherTally: ui.ditherTally,
  setStatus,
  // A log entry's "fix these".
  fixColours: (colours) => {
    setFixedColours(colours);
    updateControls();
    $(`colour-bck-${colours.bck}`).focus();
  },
});

// The conversion under way has ended, by the event given (done, stopped,
// failed, or lost with its converter).
function finishConversion(focusOn, event) {
  state.run = null;
  life.go(event);
  // The settings may have changed meanwhile; a converter started again makes
  // the input anew once it is ready.
  if (event !== 'lost') tellInput();
  setColourPickerDisabled(false);
  updateControls();
  focusOn?.focus({ preventScroll: focusOn === ui.result });
  frameStrip.setDisabled(false);
  const pending = state.pendingFiles;
  state.pendingFiles = null;
  if (pending) {
    showNote(null);
    takeFiles(pending);
  }
}

let conversionNumber = 0;
ui.convert.addEventListener('click', async () => {
  if (ui.convert.disabled) return;
  if (frameStrip.active) {
    convertSequence();
    return;
  }
  const number = ++conversionNumber;
  // False once this conversion was given up while it waited (the converter
  // was started again).
  const stillOn = () => life.state === CONVERTING && number === conversionNumber;
  life.go('convert');
  state.newPicture = false;
  state.stopAsked = false;
  state.convertPosted = false;
  const fixed = fixedColours();
  const kept = describeFixed(fixed);
  setStatus(kept ? `Converting, with ${kept} kept ...` : 'Converting ...');
  delete ui.status.dataset.milliseconds;
  delete ui.status.dataset.workers;
  delete ui.status.dataset.kernels;
  delete ui.status.dataset.stopped;
  delete ui.status.dataset.threads;
  setColourPickerDisabled(true);
  updateControls();
  ui.stop.focus();
  const prepared = await preparation.now();
  if (!stillOn()) return;
  if (!prepared) {
    finishConversion(ui.convert, 'failed');
    setStatus('The picture could not be prepared, so there is nothing to convert.');
    return;
  }
  const rgb = prepared.slice();
  state.run = {
    key: settingsKey(),
    rgb,
    lines: [],
    // What the page showed before, for a conversion that does not end done.
    saved: progress.begin(),
  };
  state.startedAt = performance.now();
  await converter.searchWorkersReady();
  if (!stillOn()) return;
  if (state.stopAsked) {
    // Stopped before the conversion went out.
    conversionStopped();
    return;
  }
  converter.post({ type: MESSAGE.CONVERT, rgb, fixed });
  state.convertPosted = true;
});

// What a table of prices is of: the frames in order and the settings they
// are prepared with.
function sequenceKey() {
  return JSON.stringify({ settings: settingsKey(), frames: frameStrip.frames.map((frame) => frame.file.name) });
}

// The frames, each prepared as the one shown, converted as tessera-frames
// converts them; with priceOnly the search alone, for the table of prices
// up to the number of changes in its box.
async function convertSequence({ priceOnly = false } = {}) {
  const read = readSequenceChoices({
    fixed: fixedColours(),
    colours: priceOnly ? 'changes' : document.querySelector('input[name="sequence-colours"]:checked').value,
    changes: $('sequence-changes').value,
    within: $('sequence-price').value,
    compare: $('sequence-compare').checked,
    steadyOn: $('sequence-steady-on').checked,
    steady: $('sequence-steady').value,
    previews: $('sequence-previews').checked,
  });
  if (read.error) {
    setStatus(`The sequence cannot be ${priceOnly ? 'priced' : 'converted'}: ${read.error}.`);
    return;
  }
  if (priceOnly) {
    read.choices = { fixed: read.choices.fixed, changes: read.choices.changes, within: null, compare: true, steady: null, priceOnly };
    // The converter keeps the frames of one sequence at a time: the last
    // result's go, and with them its player.
    sequenceResult.clear();
  }
  const frames = [...frameStrip.frames];
  if (state.mostFrames !== null && frames.length > state.mostFrames) {
    setStatus(`The sequence cannot be converted: the converter holds at most ${state.mostFrames} frames, and there are ${frames.length}.`);
    return;
  }
  const number = ++conversionNumber;
  const stillOn = () => life.state === CONVERTING && number === conversionNumber && !state.stopAsked;
  life.go('convert');
  state.newPicture = false;
  for (const key of ['milliseconds', 'workers', 'kernels', 'stopped', 'threads']) delete ui.status.dataset[key];
  state.stopAsked = false;
  state.convertPosted = false;
  setColourPickerDisabled(true);
  frameStrip.setDisabled(true);
  updateControls();
  ui.stop.focus();
  state.startedAt = performance.now();
  sequenceAnnounced = { phase: null, at: -Infinity };
  const prepared = await prepareFrames({
    frames,
    turns: intake.shown?.turns ?? 0,
    fit: fitChosen(),
    relative: cropEditor.relativeCrop,
    bars: controls.barRgb(),
    adjust: controls.adjustments(),
    read: readFrameSource,
    ask,
    told: (k) => setStatus(`Preparing frame ${k + 1} of ${frames.length} ...`),
    stillOn,
  });
  // The converter fits the picture shown again, as before.
  try {
    await intake.resend();
  } catch {
    // A converter started again is given it on its own.
  }
  if (life.state !== CONVERTING || number !== conversionNumber) return;
  if (!prepared || state.stopAsked) {
    finishConversion(ui.convert, 'stopped');
    setStatus('Stopped. Ready to convert.');
    return;
  }
  if (prepared.failed) {
    const { k, name, reason } = prepared.failed;
    finishConversion(ui.convert, 'failed');
    setStatus(`Frame ${k + 1}, “${name}”, cannot be used: ${reason}. Take it out (✕) and convert again; the other frames are kept.`);
    return;
  }
  const names = frameNames(frames);
  state.run = {
    sequence: true,
    priceOnly,
    pricesOf: sequenceKey(),
    key: settingsKey(),
    names,
    inputs: prepared.inputs,
    choices: read.choices,
    options: read.options,
    previews: $('sequence-previews').checked,
    lines: [],
    saved: progress.begin(),
  };
  setStatus(`${priceOnly ? 'Working out the prices for' : 'Converting'} ${frames.length} frames ...`);
  await converter.searchWorkersReady();
  if (!stillOn()) {
    if (life.state === CONVERTING && number === conversionNumber) conversionStopped();
    return;
  }
  converter.post({ type: MESSAGE.SEQUENCE, frames: prepared.inputs.map((rgb) => rgb.slice()), choices: read.choices });
  state.convertPosted = true;
}

// "about 12 s left", from the share done since the start.
function timeLeft(done, count) {
  if (done <= 0 || done >= count) return '';
  const spent = (performance.now() - state.startedAt) / 1000;
  return `, about ${Math.ceil((spent / done) * (count - done))} s left`;
}

// The status is a live region: a sequence's tells its progress when a phase
// begins and then at most as often as a picture's best so far, so that a
// screen reader is not handed a new sentence twenty times a second (the
// bars show every step).
let sequenceAnnounced = { phase: null, at: -Infinity };
function sequenceStatus(phase, text) {
  const now = performance.now();
  if (phase === sequenceAnnounced.phase && now - sequenceAnnounced.at < ANNOUNCE_INTERVAL) return;
  sequenceAnnounced = { phase, at: now };
  setStatus(text);
}

function sequenceTally({ phase, done, count }) {
  if (phase === 'searching') {
    progress.tally({ settled: done, count });
    sequenceStatus(phase, `Searching the colours for every frame: ${done} of ${count} combinations settled${timeLeft(done, count)} ...`);
  } else if (phase === 'passing') {
    sequenceStatus(phase, `Scene cuts: frame ${done} of ${count} measured under every combination${timeLeft(done, count)} ...`);
  } else if (phase === 'done' && state.run?.priceOnly) {
    // The search alone: no frame is drawn.
    ui.searchProgress.value = ui.searchProgress.max;
  } else if (phase === 'drawing' || phase === 'done') {
    // Every combination is settled by now, though the last tally of them
    // may not have come.
    ui.searchProgress.value = ui.searchProgress.max;
    ui.ditherProgress.max = count;
    ui.ditherProgress.value = done;
    ui.ditherTally.textContent = `${done} of ${count}`;
    if (phase === 'drawing') sequenceStatus(phase, `Drawing frame ${Math.min(done + 1, count)} of ${count}${timeLeft(done, count)} ...`);
  }
}

function sequenceDone(message) {
  const run = state.run;
  const milliseconds = performance.now() - state.startedAt;
  const where = workersRun(message.count, message.stopped ?? 0, message.threads);
  if (run.priceOnly) {
    priceTable.show(message.summary, run.names.length, run.pricesOf);
    ui.status.dataset.milliseconds = String(milliseconds);
    finishConversion($('sequence-price-rows').querySelector('button'), 'priced');
    setStatus(`Worked out the prices for ${run.names.length} frames in ${(milliseconds / 1000).toFixed(2)} s on ${where}: done`);
    return;
  }
  ui.result.hidden = true;
  sequenceResult
    .show({
      base: run.names[0],
      names: run.names,
      inputs: run.inputs,
      screenFiles: message.screenFiles,
      delta: message.delta,
      summary: message.summary,
      choices: run.choices,
      options: run.options,
      previews: run.previews,
    })
    .catch((error) => showMessage(`The files could not be made: ${error.message}.`));
  ui.status.dataset.milliseconds = String(milliseconds);
  ui.status.dataset.threads = String(message.threads === true);
  ui.status.dataset.kernels = message.kernels;
  ui.status.dataset.workers = String(message.count);
  ui.status.dataset.stopped = String(message.stopped ?? 0);
  finishConversion($('sequence-result'), 'done');
  $('sequence-result').scrollIntoView({ block: 'nearest' });
  setStatus(`Converted ${run.names.length} frames in ${(milliseconds / 1000).toFixed(2)} s on ${where}: done`);
}

const sequenceResult = createSequenceResult({
  elements: {
    section: $('sequence-result'),
    play: $('player-play'),
    back: $('player-back'),
    forward: $('player-forward'),
    timeline: $('player-timeline'),
    cuts: $('player-cuts'),
    rate: $('player-rate'),
    loop: $('player-loop'),
    scale: $('player-scale'),
    compare: $('player-compare'),
    divider: $('player-divider'),
    dividerLabel: $('player-divider-label'),
    canvas: $('player-canvas'),
    frameText: $('player-frame'),
    marks: $('player-marks'),
    lines: $('sequence-lines'),
    downloadZip: $('download-zip'),
    downloadAnimation: $('download-animation'),
  },
  ask,
});
frameStrip.setDuration((count) => {
  const rate = sequenceResult.rate();
  return `, ${(count / rate).toFixed(1)} s at ${rate} frames a second`;
});
$('player-rate').addEventListener('change', () => frameStrip.setDuration((count) => {
  const rate = sequenceResult.rate();
  return `, ${(count / rate).toFixed(1)} s at ${rate} frames a second`;
}));

// The Convert under the picture, on a phone: the same conversion, and the
// page goes to where it is seen.
$('convert-here').addEventListener('click', () => {
  if (ui.convert.disabled) return;
  ui.convert.click();
  ui.status.scrollIntoView({ block: 'center' });
});

ui.stop.addEventListener('click', () => {
  if (life.state !== CONVERTING || state.stopAsked) return;
  state.stopAsked = true;
  if (state.convertPosted) converter.post({ type: MESSAGE.STOP });
});

function conversionStopped() {
  progress.restore(state.run.saved);
  finishConversion(ui.convert, 'stopped');
  setStatus(resultPanel.result ? 'Stopped. The result shown is the one before.' : 'Stopped. Ready to convert.');
}

async function takeMessage(message) {
  if (message.type === MESSAGE.READY) {
    if (message.mostFrames) {
      // For the tests alone: ?test-most-frames=N holds the limit lower.
      const asked = Number.parseInt(new URLSearchParams(window.location.search).get('test-most-frames') ?? '', 10);
      const most = Math.min(MOST_SEQUENCE_FRAMES, message.mostFrames);
      state.mostFrames = Number.isInteger(asked) && asked > 0 ? Math.min(asked, most) : most;
      $('sequence-limit').textContent = `The converter holds up to ${state.mostFrames} frames in a sequence.`;
    }
    const reason = state.restartReason;
    state.restartReason = null;
    if (intake.shown) {
      // A converter started again knows nothing of the picture chosen.
      try {
        await intake.resend();
      } catch (error) {
        setStatus(`The converter could not take the picture again: ${error.message}.`);
        return;
      }
    }
    if (!reason && !intake.shown) setStatus('Choose a picture.');
    if (intake.shown) await preparation.start();
    // Said once the input is made again, so that it stays in view.
    if (reason) {
      const next = intake.shown ? 'ready to convert' : 'choose a picture';
      setStatus(`The converter stopped (${reason}) and was started again: ${next}.`);
    }
    updateControls();
  } else if (message.type === MESSAGE.LINES) {
    for (const line of message.lines) {
      state.run?.lines.push(line);
      progress.line(line, { announce: !state.run?.sequence });
    }
  } else if (message.type === MESSAGE.TALLY) {
    progress.tally(message);
  } else if (message.type === MESSAGE.SEQUENCE_TALLY) {
    if (state.run?.sequence) sequenceTally(message);
  } else if (message.type === MESSAGE.SEQUENCE_DONE) {
    try {
      sequenceDone(message);
    } catch (error) {
      finishConversion(ui.convert, 'failed');
      setStatus(`The result could not be shown: ${error.message}.`);
    }
  } else if (message.type === MESSAGE.SEARCH_WORKER_DROPPED) {
    converter.endSearchWorker(message.id);
  } else if (message.type === MESSAGE.DONE) {
    try {
      const run = state.run;
      const { key, rgb, lines } = run;
      sequenceResult.clear();
      ui.result.hidden = false;
      resultPanel.show({ key, rgb, lines, colours: message.colours, screenFile: message.screenFile, name: state.name }, message.preview);
      // The whole conversion as a person waits for it: from the click to
      // the files on offer, workers' start-up and dithering included.
      const milliseconds = performance.now() - state.startedAt;
      ui.status.dataset.milliseconds = String(milliseconds);
      ui.status.dataset.workers = String(message.workers);
      ui.status.dataset.kernels = message.kernels;
      ui.status.dataset.stopped = String(message.stopped);
      ui.status.dataset.threads = String(message.threads === true);
      finishConversion(ui.result, 'done');
      ui.result.scrollIntoView({ block: 'nearest' });
      // Last, once every file is on offer and the page takes a new picture.
      setStatus(
        `Converted in ${(milliseconds / 1000).toFixed(2)} s on ${workersRun(message.workers, message.stopped, message.threads === true)}: done`,
      );
      resultPanel.offerPictures(message.preview).catch((error) => showMessage(`The PNG files could not be made: ${error.message}.`));
    } catch (error) {
      finishConversion(ui.convert, 'failed');
      setStatus(`The result could not be shown: ${error.message}.`);
    }
  } else if (message.type === MESSAGE.STOPPED) {
    conversionStopped();
  } else if (message.type === MESSAGE.FAILED) {
    if (state.run) progress.restore(state.run.saved);
    setStatus(`The conversion failed: ${message.reason}.`);
    finishConversion(ui.convert, 'failed');
  }
}

// The coordinator stopped: whatever it was doing is given up.
function converterLost(status) {
  if (life.state === CONVERTING) {
    if (state.run) progress.restore(state.run.saved);
    finishConversion(ui.convert, 'lost');
  } else {
    life.go('lost');
  }
  setStatus(status);
  updateControls();
}

// A new one is starting, and the page waits for its 'ready'.
function converterRestarted(reason) {
  state.restartReason = reason;
  converterLost(`The converter stopped (${reason}) and is being started again ...`);
}

function converterDead(reason) {
  converterLost(`The converter could not run: ${reason}.`);
}

settings = wireSettings({
  fits: controls.fits,
  fitChosen,
  barColour: controls.barColour,
  showBorder: ui.showBorder,
  adjusters: controls.adjusters,
  crop: {
    get: () => state.cropKept,
    set: (kept) => {
      state.cropKept = kept;
    },
  },
  // The log too, whose "fix these" sets the fixed colours.
  controls: ['fit', 'bar-colour', 'bar-swatches', 'choose-bck', 'choose-brd', 'choose-aux', 'result-shown', 'adjust', 'search-log'].map(
    $,
  ),
  forgetButton: $('forget-settings'),
  onForgotten: () => {
    // The picture shown takes the first crop too: centred.
    if (intake.shown && !intake.shown.exact) cropEditor.show(intake.shown.bitmap, null, intake.shown);
    controls.showValues();
    resultPanel.showBorder();
    updateControls();
    schedulePrepare();
  },
});

// As the settings kept have put them back.
controls.showValues();
resultPanel.showBorder();
layoutPictures();
updateControls();
keepForOffline();

// The page: a picture chosen or dropped, fitted and shown, converted in
// workers with its progress shown as it comes, and the results shown and
// offered as files.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from './geometry.js';
import { CENTRED, FIT_CROP, FIT_STRETCH, cropAxis, cropTravel, sourceRectangle } from './fit.js';
import { colourCss, colourLabel } from './palette.js';
import { encodeP6 } from './ppm.js';
import { paintRgb, preparePicture } from './prepare.js';
import { parseProgressLine } from './progress.js';
import { readPictureFile } from './picture_file.js';
import { baseName, offerDownload, withdrawDownload } from './downloads.js';
import { startSearchWorkers } from './search_workers.js';

const CROP_STEPS = 1000; // the slider's range, for a crop position of 0 to 1
// Search workers beyond this add start-up time and memory for little gain:
// the search has about a thousand combinations to share.
const MAX_WORKERS = 16;

const $ = (id) => document.getElementById(id);
const ui = {
  picture: $('picture'),
  dropZone: $('drop-zone'),
  message: $('picture-message'),
  pictureName: $('picture-name'),
  fit: $('fit'),
  fitCrop: $('fit-crop'),
  fitStretch: $('fit-stretch'),
  cropPosition: $('crop-position'),
  cropPositionLabel: $('crop-position-label'),
  dragHint: $('drag-hint'),
  inputCanvas: $('input-canvas'),
  downloadInput: $('download-input'),
  convert: $('convert'),
  status: $('status'),
  ditherProgress: $('dither-progress'),
  searchProgress: $('search-progress'),
  searchTally: $('search-tally'),
  searchLog: $('search-log'),
  scale2: $('scale-2'),
  scale3: $('scale-3'),
  showBorder: $('show-border'),
  noResult: $('no-result'),
  resultShown: $('result-shown'),
  frame: $('frame'),
  resultCanvas: $('result-canvas'),
  colours: $('colours'),
  downloadScreen: $('download-screen'),
  downloadPreview: $('download-preview'),
};

const state = {
  workerReady: false,
  converting: false,
  reading: false, // a chosen file is being read
  name: null, // base name of the chosen file, for the downloads
  exact: null, // the RGB bytes of a P6 file that is taken as it is
  bitmap: null, // a decoded picture that is fitted
  prepared: null, // the RGB bytes the converter gets
  colours: null, // of the result shown
  startedAt: 0, // when Convert was clicked, by performance.now()
};

// One search worker per core, or the number in the page's address as
// ?workers=N (0 to MAX_WORKERS), as the tests use it; with 0 the coordinator
// measures every combination itself, as it does while no worker is ready.
function searchWorkerCount() {
  const asked = Number.parseInt(new URLSearchParams(window.location.search).get('workers') ?? '', 10);
  if (Number.isInteger(asked)) return Math.min(MAX_WORKERS, Math.max(0, asked));
  return Math.min(MAX_WORKERS, Math.max(1, navigator.hardwareConcurrency || 1));
}

function workersRun(count) {
  if (count === 0) return 'no search worker';
  return count === 1 ? '1 worker' : `${count} workers`;
}

const worker = new Worker('worker.js');
// Started with the first conversion and kept for the later ones.
let searchWorkersStarted = null;

function setStatus(text) {
  ui.status.textContent = text;
}

function updateControls() {
  const idle = !state.converting;
  ui.picture.disabled = !idle;
  // Not while a new picture is read, which is to replace the one shown.
  ui.convert.disabled = !(idle && !state.reading && state.workerReady && state.prepared);
  const fitted = state.bitmap !== null;
  ui.fit.disabled = !(idle && fitted);
  const axis = fitted ? cropAxis(state.bitmap.width, state.bitmap.height) : null;
  const movable = fitted && ui.fitCrop.checked && axis !== null;
  ui.cropPosition.disabled = !(idle && movable);
  ui.cropPositionLabel.hidden = !movable;
  ui.dragHint.hidden = !movable;
  ui.inputCanvas.classList.toggle('draggable', idle && movable);
}

function fitChosen() {
  return ui.fitStretch.checked ? FIT_STRETCH : FIT_CROP;
}

function cropPosition() {
  return Number(ui.cropPosition.value) / CROP_STEPS;
}

function clearResult() {
  state.colours = null;
  ui.resultCanvas.getContext('2d').clearRect(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
  ui.colours.replaceChildren();
  ui.frame.style.backgroundColor = '';
  withdrawDownload(ui.downloadScreen);
  withdrawDownload(ui.downloadPreview);
  ui.resultShown.hidden = true;
  ui.noResult.hidden = false;
  ui.searchLog.replaceChildren();
  ui.searchProgress.removeAttribute('value');
  ui.searchTally.textContent = '';
  ui.ditherProgress.value = 0;
}

// The converter's input from the picture and the fit chosen; any result of
// an earlier input goes, so that the files offered always belong together.
function refreshPrepared() {
  state.prepared = state.exact ?? preparePicture(state.bitmap, fitChosen(), cropPosition());
  paintRgb(ui.inputCanvas, state.prepared);
  offerDownload(
    ui.downloadInput,
    new Blob([encodeP6(state.prepared)], { type: 'image/x-portable-pixmap' }),
    `${state.name}-input.ppm`,
  );
  clearResult();
  if (state.workerReady) setStatus('Ready to convert.');
  updateControls();
}

let pendingRefresh = null;
// Slider and drag events come faster than a large picture can be fitted.
function scheduleRefresh() {
  if (pendingRefresh !== null) return;
  pendingRefresh = requestAnimationFrame(() => {
    pendingRefresh = null;
    refreshPrepared();
  });
}

// A crop moved just before Convert is clicked is the one converted.
function flushRefresh() {
  if (pendingRefresh === null) return;
  cancelAnimationFrame(pendingRefresh);
  pendingRefresh = null;
  refreshPrepared();
}

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = false;
}

let filesChosen = 0;

async function takeFile(file) {
  if (!file || state.converting) return;
  const chosen = ++filesChosen;
  state.reading = true;
  updateControls();
  const picture = await readPictureFile(file);
  // Only the file chosen last counts.
  if (chosen !== filesChosen) {
    picture.bitmap?.close();
    return;
  }
  state.reading = false;
  updateControls();
  if (picture.error) {
    // Whatever was on the page stays as it was.
    showMessage(`“${file.name}” cannot be used: ${picture.error}.`);
    return;
  }
  ui.message.hidden = true;
  state.bitmap?.close();
  state.name = baseName(file.name);
  state.exact = picture.exact ?? null;
  state.bitmap = picture.bitmap ?? null;
  if (state.exact) {
    ui.pictureName.textContent = `${file.name}: a ${PICTURE_WIDTH} × ${PICTURE_HEIGHT} P6 picture, taken as it is.`;
  } else {
    const { width, height } = state.bitmap;
    ui.pictureName.textContent = `${file.name}: ${width} × ${height}, fitted to ${PICTURE_WIDTH} × ${PICTURE_HEIGHT}.`;
  }
  ui.cropPosition.value = String(CENTRED * CROP_STEPS);
  refreshPrepared();
}

ui.picture.addEventListener('change', () => takeFile(ui.picture.files[0]));

// Dropped anywhere on the page, so that a near miss does not make the
// browser open the file in place of the page.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  ui.dropZone.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) ui.dropZone.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  ui.dropZone.classList.remove('dragging');
  takeFile(event.dataTransfer.files[0]);
});

ui.fitCrop.addEventListener('change', refreshPrepared);
ui.fitStretch.addEventListener('change', refreshPrepared);
ui.cropPosition.addEventListener('input', scheduleRefresh);

// Dragging the shown input moves the crop, the picture following the pointer.
let drag = null;
ui.inputCanvas.addEventListener('pointerdown', (event) => {
  if (ui.cropPosition.disabled) return;
  ui.inputCanvas.setPointerCapture(event.pointerId);
  drag = { x: event.clientX, y: event.clientY, position: cropPosition() };
});
ui.inputCanvas.addEventListener('pointermove', (event) => {
  if (!drag) return;
  const { width, height } = state.bitmap;
  const axis = cropAxis(width, height);
  const travel = cropTravel(width, height)[axis];
  const shown = ui.inputCanvas.getBoundingClientRect();
  const { sw, sh } = sourceRectangle(width, height, FIT_CROP);
  const moved = axis === 'x' ? ((event.clientX - drag.x) * sw) / shown.width : ((event.clientY - drag.y) * sh) / shown.height;
  const position = Math.min(1, Math.max(0, drag.position - moved / travel));
  ui.cropPosition.value = String(Math.round(position * CROP_STEPS));
  scheduleRefresh();
});
const endDrag = () => {
  drag = null;
};
ui.inputCanvas.addEventListener('pointerup', endDrag);
ui.inputCanvas.addEventListener('pointercancel', endDrag);

function showScale() {
  const scale = ui.scale3.checked ? 3 : 2;
  ui.resultCanvas.style.width = `${PICTURE_WIDTH * scale}px`;
  ui.resultCanvas.style.height = `${PICTURE_HEIGHT * scale}px`;
}

function showBorder() {
  ui.frame.classList.toggle('bordered', ui.showBorder.checked);
  ui.frame.style.backgroundColor = ui.showBorder.checked && state.colours ? colourCss(state.colours.brd) : '';
}

ui.scale2.addEventListener('change', showScale);
ui.scale3.addEventListener('change', showScale);
ui.showBorder.addEventListener('change', showBorder);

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

function showProgress(text) {
  const progress = parseProgressLine(text);
  if (!progress) return;
  if (progress.kind === 'start') {
    setStatus('Searching the 2,048 combinations of background, border and auxiliary colour ...');
  } else if (progress.kind === 'best') {
    const item = document.createElement('li');
    item.dataset.line = text;
    // Each colour and the error held together, the error on a line of its
    // own: a narrow column then breaks the line only between colours.
    const piece = (className, content) => {
      const span = document.createElement('span');
      span.className = className;
      span.textContent = content;
      return span;
    };
    item.append(
      piece('colour', `bck ${colourLabel(progress.bck)},`),
      ' ',
      piece('colour', `brd ${colourLabel(progress.brd)},`),
      ' ',
      piece('colour', `aux ${colourLabel(progress.aux)}`),
      piece('error', `error ${progress.error}`),
    );
    ui.searchLog.append(item);
    // The list alone scrolls, to its very end, and never the page.
    ui.searchLog.scrollTop = ui.searchLog.scrollHeight;
  } else {
    ui.ditherProgress.value = progress.line + 1;
    setStatus(`Dithering line ${progress.line + 1} of ${PICTURE_HEIGHT} ...`);
  }
}

function showTally({ settled, count }) {
  ui.searchProgress.max = count;
  ui.searchProgress.value = settled;
  ui.searchTally.textContent = `${settled} of ${count}`;
}

function canvasPng(canvas) {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('no PNG'))), 'image/png'),
  );
}

async function showResult({ screenFile, preview, colours }) {
  state.colours = colours;
  paintRgb(ui.resultCanvas, preview);
  showBorder();
  ui.colours.replaceChildren(
    ...describeColour('background (bck)', colours.bck),
    ...describeColour('border (brd)', colours.brd),
    ...describeColour('auxiliary (aux)', colours.aux),
  );
  offerDownload(ui.downloadScreen, new Blob([screenFile], { type: 'application/octet-stream' }), `${state.name}-screen.bin`);
  offerDownload(ui.downloadPreview, await canvasPng(ui.resultCanvas), `${state.name}-preview.png`);
  ui.noResult.hidden = true;
  ui.resultShown.hidden = false;
}

function finishConversion() {
  state.converting = false;
  updateControls();
}

ui.convert.addEventListener('click', async () => {
  if (ui.convert.disabled) return;
  flushRefresh();
  clearResult();
  state.converting = true;
  updateControls();
  delete ui.status.dataset.milliseconds;
  delete ui.status.dataset.workers;
  setStatus('Starting ...');
  state.startedAt = performance.now();
  const rgb = state.prepared.slice();
  const workers = searchWorkerCount();
  searchWorkersStarted ??= startSearchWorkers(workers, worker);
  await searchWorkersStarted;
  worker.postMessage({ type: 'convert', rgb, workers });
});

worker.onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'ready') {
    state.workerReady = true;
    setStatus(state.prepared ? 'Ready to convert.' : 'Choose a picture.');
    updateControls();
  } else if (message.type === 'line') {
    showProgress(message.line);
  } else if (message.type === 'tally') {
    showTally(message);
  } else if (message.type === 'done') {
    try {
      await showResult(message);
      // The whole conversion as a person waits for it: from the click to
      // the files on offer, workers' start-up and dithering included.
      const milliseconds = performance.now() - state.startedAt;
      ui.status.dataset.milliseconds = String(milliseconds);
      ui.status.dataset.workers = String(message.workers);
      finishConversion();
      // Last, once every file is on offer and the page takes a new picture.
      setStatus(`Converted in ${(milliseconds / 1000).toFixed(2)} s on ${workersRun(message.workers)}: done`);
    } catch (error) {
      finishConversion();
      setStatus(`The result could not be shown: ${error.message}.`);
    }
  } else if (message.type === 'failed') {
    setStatus(`The conversion failed: ${message.reason}.`);
    finishConversion();
  }
};

worker.onerror = (event) => {
  event.preventDefault();
  state.workerReady = false;
  setStatus(`The converter could not run: ${event.message || 'its script did not load'}.`);
  finishConversion();
};

showScale();
updateControls();

// The crop editor: the whole picture, the frame of the converter's
// proportions over it, moved by dragging (mouse, pen or touch), by the arrow
// keys and zoomed by the wheel, a pinch, the buttons or the + and − keys.
// What it shows is the browser's drawing, for the eye only; the input the
// converter gets is fitted from the picture's own pixels by the module.

import {
  FIT_CROP,
  centredCrop,
  clampCrop,
  cropRegion,
  cropTravel,
  cropValueText,
  formatZoom,
  maxZoom,
} from './crop_geometry.js';

// How far an arrow key moves the frame, as a share of its own width, and
// with Shift: a few pixels on any screen, and the same in every browser,
// whatever size each shows the picture at.
const KEY_STEP = 0.01;
const KEY_STEP_LARGE = 0.1;
const ZOOM_STEP = 1.25;
const WHEEL_ZOOM_STEP = 1.1;
// The shown picture is at most this share of the window's height.
const MAX_SHOWN_HEIGHT_SHARE = 0.6;

export function createCropEditor({ stage, canvas, frame, zoomIn, zoomOut, zoomValue, onChange }) {
  let picture = null; // { bitmap, width, height }
  let crop = null;
  let fit = FIT_CROP;
  let disabled = false;
  let scale = 1; // screen pixels per picture pixel as shown
  const pointers = new Map(); // pointerId -> { x, y }
  let gesture = null; // { crop, x, y, distance }

  const movable = () => picture !== null && fit === FIT_CROP && !disabled;

  function placeFrame() {
    if (!picture) return;
    const whole = fit !== FIT_CROP;
    const r = whole
      ? { left: 0, top: 0, right: picture.width, bottom: picture.height }
      : cropRegion(picture.width, picture.height, crop);
    frame.style.left = `${r.left * scale}px`;
    frame.style.top = `${r.top * scale}px`;
    frame.style.width = `${(r.right - r.left) * scale}px`;
    frame.style.height = `${(r.bottom - r.top) * scale}px`;
    frame.classList.toggle('whole', whole);
    const travel = cropTravel(picture.width, picture.height, crop);
    const along = travel.x ?? travel.y ?? 0.5;
    frame.setAttribute('aria-valuenow', String(Math.round(along * 100)));
    frame.setAttribute(
      'aria-valuetext',
      whole ? 'the whole picture is used' : cropValueText(picture.width, picture.height, crop),
    );
    frame.tabIndex = movable() ? 0 : -1;
    frame.setAttribute('aria-disabled', String(!movable()));
    const most = maxZoom(picture.width, picture.height);
    zoomValue.textContent = whole ? '' : formatZoom(crop.zoom);
    zoomIn.disabled = !movable() || crop.zoom >= most;
    zoomOut.disabled = !movable() || crop.zoom <= 1;
  }

  // Sizes the shown picture to the room there is, never past the screen.
  function layout() {
    if (!picture) return;
    const room = stage.parentElement.clientWidth;
    const tall = window.innerHeight * MAX_SHOWN_HEIGHT_SHARE;
    scale = Math.min(room / picture.width, tall / picture.height, 1);
    const width = Math.max(1, Math.round(picture.width * scale));
    const height = Math.max(1, Math.round(picture.height * scale));
    scale = width / picture.width;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    const context = canvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(picture.bitmap, 0, 0, canvas.width, canvas.height);
    placeFrame();
  }

  function change(next) {
    crop = clampCrop(picture.width, picture.height, next);
    placeFrame();
    onChange();
  }

  function zoomBy(factor) {
    if (!movable()) return;
    change({ ...crop, zoom: crop.zoom * factor });
  }

  // Moves the frame by shares of its width.
  function moveBy(dx, dy) {
    if (!movable()) return;
    const r = cropRegion(picture.width, picture.height, crop);
    const width = r.right - r.left;
    change({ ...crop, x: crop.x + dx * width, y: crop.y + dy * width });
  }

  const spread = () => {
    const [a, b] = [...pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
  };

  stage.addEventListener('pointerdown', (event) => {
    if (!movable()) return;
    try {
      stage.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the browser no longer knows of: the drag goes on uncaptured.
    }
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    gesture = { crop, x: event.clientX, y: event.clientY, distance: pointers.size === 2 ? spread() : 0 };
    frame.classList.add('dragging');
    event.preventDefault();
  });
  stage.addEventListener('pointermove', (event) => {
    if (!gesture || !pointers.has(event.pointerId)) return;
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pointers.size >= 2) {
      // A pinch: the zoom follows the spread of the two fingers.
      const distance = spread();
      if (gesture.distance > 0) change({ ...gesture.crop, zoom: (gesture.crop.zoom * distance) / gesture.distance });
      return;
    }
    const dx = event.clientX - gesture.x;
    const dy = event.clientY - gesture.y;
    change({ ...gesture.crop, x: gesture.crop.x + dx / scale, y: gesture.crop.y + dy / scale });
  });
  const release = (event) => {
    pointers.delete(event.pointerId);
    if (pointers.size === 0) {
      gesture = null;
      frame.classList.remove('dragging');
    } else {
      // One finger of a pinch lifted: the other drags on from here.
      const [rest] = pointers.values();
      gesture = { crop, x: rest.x, y: rest.y, distance: 0 };
    }
  };
  stage.addEventListener('pointerup', release);
  stage.addEventListener('pointercancel', release);
  stage.addEventListener(
    'wheel',
    (event) => {
      if (!movable()) return;
      event.preventDefault();
      zoomBy(event.deltaY < 0 ? WHEEL_ZOOM_STEP : 1 / WHEEL_ZOOM_STEP);
    },
    { passive: false },
  );

  frame.addEventListener('keydown', (event) => {
    if (!movable()) return;
    const step = event.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (moves[event.key]) {
      moveBy(...moves[event.key]);
    } else if (event.key === '+' || event.key === '=') {
      zoomBy(ZOOM_STEP);
    } else if (event.key === '-' || event.key === '_') {
      zoomBy(1 / ZOOM_STEP);
    } else {
      return;
    }
    event.preventDefault();
  });
  zoomIn.addEventListener('click', () => zoomBy(ZOOM_STEP));
  zoomOut.addEventListener('click', () => zoomBy(1 / ZOOM_STEP));

  return {
    // A new picture, with the frame centred at zoom 1.
    show(bitmap) {
      picture = { bitmap, width: bitmap.width, height: bitmap.height };
      crop = centredCrop(picture.width, picture.height);
      layout();
    },
    clear() {
      picture = null;
      crop = null;
    },
    setFit(next) {
      fit = next;
      placeFrame();
    },
    setDisabled(next) {
      disabled = next;
      placeFrame();
    },
    get crop() {
      return crop;
    },
    // Shows the picture anew for the room there is now (the page calls it
    // when the window's size changes).
    layout,
  };
}

// The crop editor: a view in which the frame of the converter's proportions
// stays put, filling most of it, and the picture moves and zooms under it,
// so that at any zoom the frame is large enough to judge. A mouse or pen
// drags the picture; Ctrl or ⌘ with the wheel (a trackpad's pinch is that
// too) zooms about the pointer, by as much as the wheel turned; two fingers
// pinch and move it. A plain wheel and one finger scroll the page, as they
// do everywhere else on it. On the frame, as a slider: the arrow keys move
// it, Home and End put it at either end, Page Up and Page Down a tenth of
// the way, + and − zoom. What it shows is the browser's drawing, for the eye
// only; the input the converter gets is fitted from the picture's own pixels
// by the module.

import {
  FIT_CROP,
  centredCrop,
  clampCrop,
  cropAtTravel,
  cropFromEdges,
  cropFromRelative,
  cropRegion,
  cropTravel,
  cropValueText,
  maxZoom,
  relativeCrop,
  travelAxis,
  zoomAbout,
} from './crop_geometry.js';
import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { wheelPixels } from './wheel.js';

// How far an arrow key moves the frame, as a share of its own width, and
// with Shift: a few pixels on any screen, and the same in every browser,
// whatever size each shows the picture at.
const KEY_STEP = 0.01;
const KEY_STEP_LARGE = 0.1;
const PAGE_STEP = 0.1; // of the frame's travel
const ZOOM_STEP = 1.25;
// The wheel zooms by e^(-0.002 per pixel turned): a mouse's notch of 100
// pixels by 18 %, a trackpad's pinch, a few pixels an event, smoothly.
const WHEEL_ZOOM_PER_PIXEL = 0.002;
// The frame's share of the view, across or down, whichever is tighter.
const FRAME_SHARE = 0.8;
// The view is at most this share of the window's height.
const MAX_VIEW_HEIGHT_SHARE = 0.6;
// Pictures are drawn smoothed until they are magnified this much, and
// pixel for pixel beyond, so that a close view shows the pixels there are.
const CRISP_FROM = 2;

// numbers: { box, left, top, width, height }, the frame's edges as numbers
// that can be typed in, in the shown picture's own pixels.
export function createCropEditor({ stage, canvas, frame, zoomIn, zoomOut, zoomValue, help, numbers, onChange }) {
  let picture = null; // { bitmap, width, height }, the size the picture's own
  let crop = null;
  let fit = FIT_CROP;
  let disabled = false;
  let room = 0; // the view's width and height, in CSS pixels
  let roomHeight = 0;
  let scale = 1; // CSS pixels per picture pixel as shown
  let origin = { x: 0, y: 0 }; // where the picture's (0, 0) is in the view
  let drag = null; // { crop, x, y } of a mouse or pen drag
  let pinch = null; // { crop, scale, point, mid } of a two-finger gesture

  const movable = () => picture !== null && fit === FIT_CROP && !disabled;

  // The frame's size in the view, in CSS pixels.
  function frameSize() {
    const width = FRAME_SHARE * Math.min(room, (roomHeight * PICTURE_WIDTH) / PICTURE_HEIGHT);
    return { width, height: (width * PICTURE_HEIGHT) / PICTURE_WIDTH };
  }

  // Where the picture lies in the view: cropping, the frame's part of it
  // fills the frame in the middle; otherwise the whole of it is shown.
  function place() {
    if (fit === FIT_CROP) {
      const r = cropRegion(picture.width, picture.height, crop);
      scale = frameSize().width / (r.right - r.left);
      const c = clampCrop(picture.width, picture.height, crop);
      origin = { x: room / 2 - c.x * scale, y: roomHeight / 2 - c.y * scale };
    } else {
      scale = FRAME_SHARE * Math.min(room / picture.width, roomHeight / picture.height);
      origin = { x: (room - picture.width * scale) / 2, y: (roomHeight - picture.height * scale) / 2 };
    }
  }

  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const context = canvas.getContext('2d');
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.clearRect(0, 0, canvas.width, canvas.height);
    // The bitmap may be smaller than the picture (editor_bitmap.js): its own
    // pixels are what is magnified.
    const shrunk = picture.bitmap.width / picture.width;
    context.imageSmoothingEnabled = (scale * ratio) / shrunk < CRISP_FROM;
    context.imageSmoothingQuality = 'high';
    context.setTransform(scale * ratio, 0, 0, scale * ratio, origin.x * ratio, origin.y * ratio);
    context.drawImage(picture.bitmap, 0, 0, picture.width, picture.height);
  }

  function placeFrame() {
    const whole = fit !== FIT_CROP;
    const r = whole
      ? { left: 0, top: 0, right: picture.width, bottom: picture.height }
      : cropRegion(picture.width, picture.height, crop);
    frame.style.left = `${origin.x + r.left * scale}px`;
    frame.style.top = `${origin.y + r.top * scale}px`;
    frame.style.width = `${(r.right - r.left) * scale}px`;
    frame.style.height = `${(r.bottom - r.top) * scale}px`;
    frame.classList.toggle('whole', whole);
    const travel = cropTravel(picture.width, picture.height, crop);
    const along = travel.x ?? travel.y ?? 0.5;
    frame.setAttribute('aria-valuenow', String(Math.round(along * 100)));
    const text = whole ? 'the whole picture is used' : cropValueText(picture.width, picture.height, crop);
    frame.setAttribute('aria-valuetext', text);
    // The zoom unrounded, for anyone who measures the editor (the tests).
    frame.dataset.zoom = String(crop.zoom);
    frame.tabIndex = movable() ? 0 : -1;
    frame.setAttribute('aria-disabled', String(!movable()));
    const most = maxZoom(picture.width, picture.height);
    zoomValue.textContent = whole ? '' : text;
    zoomIn.disabled = !movable() || crop.zoom >= most;
    zoomOut.disabled = !movable() || crop.zoom <= 1;
    // Nothing to drag in the other fits, so no word of dragging.
    help.hidden = whole;
    stage.classList.toggle('fixed', !movable());
    showNumbers(whole ? null : cropRegion(picture.width, picture.height, crop));
  }

  const EDGES = ['left', 'top', 'width', 'height'];
  // Whole pixels, as a person types them; the crop itself is not rounded. A
  // number being typed is left as it is until it is taken.
  function showNumbers(r) {
    numbers.box.hidden = r === null;
    numbers.box.disabled = !movable();
    if (r === null) return;
    const values = { left: r.left, top: r.top, width: r.right - r.left, height: r.bottom - r.top };
    for (const edge of EDGES) {
      const input = numbers[edge];
      if (input.dataset.typing === 'true' && document.activeElement === input) continue;
      input.value = String(Math.round(values[edge]));
      input.max = String(edge === 'left' || edge === 'width' ? picture.width : picture.height);
    }
  }

  function render() {
    if (!picture || room === 0) return;
    place();
    draw();
    placeFrame();
  }

  // Sizes the view to the room there is (the page calls it when the
  // window's size changes).
  function layout() {
    if (!picture) return;
    room = Math.max(1, stage.parentElement.clientWidth);
    roomHeight = Math.max(1, Math.round(Math.min((room * PICTURE_HEIGHT) / PICTURE_WIDTH, window.innerHeight * MAX_VIEW_HEIGHT_SHARE)));
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(room * ratio);
    canvas.height = Math.round(roomHeight * ratio);
    canvas.style.width = `${room}px`;
    canvas.style.height = `${roomHeight}px`;
    render();
  }

  function change(next) {
    crop = clampCrop(picture.width, picture.height, next);
    render();
    onChange();
  }

  // The picture's point under a point of the view.
  const pictureAt = (x, y) => ({ x: (x - origin.x) / scale, y: (y - origin.y) / scale });
  const viewPoint = (clientX, clientY) => {
    const r = stage.getBoundingClientRect();
    return { x: clientX - r.left, y: clientY - r.top };
  };

  function zoomBy(factor, about = null) {
    if (!movable()) return;
    const point = about ?? { x: crop.x, y: crop.y };
    change(zoomAbout(picture.width, picture.height, crop, factor, point));
  }

  // Moves the frame over the picture by shares of its width.
  function moveBy(dx, dy) {
    if (!movable()) return;
    const r = cropRegion(picture.width, picture.height, crop);
    const width = r.right - r.left;
    change({ ...crop, x: crop.x + dx * width, y: crop.y + dy * width });
  }

  function moveAlong(to) {
    if (!movable()) return;
    const axis = travelAxis(picture.width, picture.height, crop);
    if (axis === null) return;
    const travel = cropTravel(picture.width, picture.height, crop)[axis];
    change(cropAtTravel(picture.width, picture.height, crop, axis, to(travel)));
  }

  // A mouse or a pen drags the picture under the frame; touches are left to
  // the touch handlers below, so that one finger scrolls the page.
  stage.addEventListener('pointerdown', (event) => {
    if (!movable() || event.pointerType === 'touch' || event.button !== 0) return;
    try {
      stage.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the browser no longer knows of: the drag goes on uncaptured.
    }
    drag = { id: event.pointerId, crop, x: event.clientX, y: event.clientY, scale };
    stage.classList.add('dragging');
    // The frame is the control: its keys work from here on.
    frame.focus({ preventScroll: true });
    event.preventDefault();
  });
  stage.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    const dx = (event.clientX - drag.x) / drag.scale;
    const dy = (event.clientY - drag.y) / drag.scale;
    change({ ...drag.crop, x: drag.crop.x - dx, y: drag.crop.y - dy });
  });
  const release = (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    drag = null;
    stage.classList.remove('dragging');
  };
  stage.addEventListener('pointerup', release);
  stage.addEventListener('pointercancel', release);

  stage.addEventListener(
    'wheel',
    (event) => {
      if (!movable() || !(event.ctrlKey || event.metaKey)) return; // the page scrolls
      event.preventDefault();
      const at = viewPoint(event.clientX, event.clientY);
      zoomBy(Math.exp(-wheelPixels(event, roomHeight) * WHEEL_ZOOM_PER_PIXEL), pictureAt(at.x, at.y));
    },
    { passive: false },
  );

  // Two fingers: the picture point under their midpoint stays under it, the
  // zoom follows their spread.
  const spreadOf = (touches) => Math.hypot(touches[0].clientX - touches[1].clientX, touches[0].clientY - touches[1].clientY);
  const midOf = (touches) =>
    viewPoint((touches[0].clientX + touches[1].clientX) / 2, (touches[0].clientY + touches[1].clientY) / 2);
  stage.addEventListener(
    'touchstart',
    (event) => {
      if (!movable() || event.touches.length < 2) {
        pinch = null;
        return;
      }
      event.preventDefault();
      const mid = midOf(event.touches);
      pinch = { crop, scale, spread: spreadOf(event.touches), point: pictureAt(mid.x, mid.y) };
    },
    { passive: false },
  );
  stage.addEventListener(
    'touchmove',
    (event) => {
      if (!pinch || event.touches.length < 2) return;
      event.preventDefault();
      const factor = pinch.spread > 0 ? spreadOf(event.touches) / pinch.spread : 1;
      const mid = midOf(event.touches);
      const zoomed = clampCrop(picture.width, picture.height, { ...pinch.crop, zoom: pinch.crop.zoom * factor });
      const shownScale = (pinch.scale * zoomed.zoom) / pinch.crop.zoom;
      change({
        x: pinch.point.x - (mid.x - room / 2) / shownScale,
        y: pinch.point.y - (mid.y - roomHeight / 2) / shownScale,
        zoom: zoomed.zoom,
      });
    },
    { passive: false },
  );
  const touchEnd = (event) => {
    if (event.touches.length < 2) pinch = null;
  };
  stage.addEventListener('touchend', touchEnd);
  stage.addEventListener('touchcancel', touchEnd);

  frame.addEventListener('keydown', (event) => {
    if (!movable()) return;
    const step = event.shiftKey ? KEY_STEP_LARGE : KEY_STEP;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (moves[event.key]) moveBy(...moves[event.key]);
    else if (event.key === 'Home') moveAlong(() => 0);
    else if (event.key === 'End') moveAlong(() => 1);
    else if (event.key === 'PageUp') moveAlong((t) => t - PAGE_STEP);
    else if (event.key === 'PageDown') moveAlong((t) => t + PAGE_STEP);
    else if (event.key === '+' || event.key === '=') zoomBy(ZOOM_STEP);
    else if (event.key === '-' || event.key === '_') zoomBy(1 / ZOOM_STEP);
    else return;
    event.preventDefault();
  });
  // A number is taken once it is committed (Enter, or leaving it), not at
  // each key: "1" on the way to "120" would move the frame for nothing.
  for (const edge of EDGES) {
    const input = numbers[edge];
    input.addEventListener('input', () => {
      input.dataset.typing = 'true';
    });
    input.addEventListener('change', () => {
      input.dataset.typing = 'false';
      const value = Number(input.value.trim() === '' ? Number.NaN : input.value);
      const size = edge === 'width' || edge === 'height';
      // Nothing sensible typed: the number the frame has comes back.
      if (!movable() || !Number.isFinite(value) || (size && value <= 0)) {
        if (picture) render();
        return;
      }
      change(cropFromEdges(picture.width, picture.height, crop, { [edge]: value }));
    });
  }
  zoomIn.addEventListener('click', () => zoomBy(ZOOM_STEP));
  zoomOut.addEventListener('click', () => zoomBy(1 / ZOOM_STEP));

  return {
    // A new picture, with the frame centred at zoom 1.
    // relative: a crop as relativeCrop gives it, for another frame of a
    // sequence to take the same one; else the crop is centred.
    // size: the picture's own, where the bitmap is a smaller drawing of it.
    show(bitmap, relative = null, size = bitmap) {
      picture = { bitmap, width: size.width, height: size.height };
      crop = relative
        ? clampCrop(picture.width, picture.height, cropFromRelative(picture.width, picture.height, relative))
        : centredCrop(picture.width, picture.height);
      layout();
    },
    // The crop in proportion to the picture's size, which a picture of any
    // other size takes alike.
    get relativeCrop() {
      return picture && crop ? relativeCrop(picture.width, picture.height, crop) : null;
    },
    clear() {
      picture = null;
      crop = null;
    },
    setFit(next) {
      fit = next;
      render();
    },
    setDisabled(next) {
      disabled = next;
      if (picture) render();
    },
    get crop() {
      return crop;
    },
    layout,
  };
}

// The result as people inspect it: at "fit", the largest whole multiple of
// its pixels that the room and the window allow, or at 1× to 8×, crisp at
// every step, in a view that scrolls when the picture is larger (dragged
// with a mouse or pen, scrolled with a finger or the keys), Ctrl or ⌘ with
// the wheel stepping the scale about the pointer. A divider compares it with
// the converter's input: the input on its left, the result on its right,
// moved by pointer or by the keys of a slider.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { wheelPixels } from './wheel.js';

export const SCALES = [1, 2, 3, 4, 6, 8];
// One step of the scale for this many pixels of wheel.
const WHEEL_STEP_PIXELS = 100;
const DIVIDER_STEP = 5; // per cent, with the arrow keys
const DIVIDER_PAGE_STEP = 25;

export function createResultView({ view, stack, resultCanvas, beforeCanvas, divider, onScaleChange }) {
  let shownScale = 1;
  let share = 0.5; // of the width that shows the input
  let wheelTurned = 0;
  let drag = null;
  let sliding = null;

  function showDivider() {
    const percent = Math.round(share * 100);
    beforeCanvas.style.clipPath = `inset(0 ${100 - share * 100}% 0 0)`;
    divider.style.left = `${share * 100}%`;
    divider.setAttribute('aria-valuenow', String(percent));
    divider.setAttribute('aria-valuetext', `the input on the left ${percent} %, the result on the right`);
  }

  // Sizes both pictures at scale (null: fit into room and height).
  function layout(scale, room, height) {
    // Fitted: a whole multiple of its pixels where twice the picture fits,
    // crisp; on a narrower screen (a phone), as large as the room allows.
    const whole = Math.min(Math.floor(room / PICTURE_WIDTH), Math.floor(height / PICTURE_HEIGHT));
    const fit = whole >= 2 ? whole : Math.max(1, Math.min(room / PICTURE_WIDTH, height / PICTURE_HEIGHT));
    shownScale = scale ?? fit;
    for (const canvas of [resultCanvas, beforeCanvas]) {
      canvas.style.width = `${PICTURE_WIDTH * shownScale}px`;
      canvas.style.height = `${PICTURE_HEIGHT * shownScale}px`;
    }
    // Only a view with more to show than it holds is a stop of the Tab key,
    // so that its keys can scroll it: told at once (the sizes read here are
    // laid out on the spot), so that a Tab pressed next finds it.
    const scrolls = view.scrollWidth > view.clientWidth + 1 || view.scrollHeight > view.clientHeight + 1;
    if (scrolls) view.tabIndex = 0;
    else view.removeAttribute('tabindex');
  }

  function setComparing(on) {
    beforeCanvas.hidden = !on;
    divider.hidden = !on;
    showDivider();
  }

  view.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch' || event.button !== 0 || event.target === divider) return;
    drag = { id: event.pointerId, x: event.clientX, y: event.clientY, left: view.scrollLeft, top: view.scrollTop };
    view.classList.add('dragging');
  });
  view.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    view.scrollLeft = drag.left - (event.clientX - drag.x);
    view.scrollTop = drag.top - (event.clientY - drag.y);
  });
  const endDrag = (event) => {
    if (drag && event.pointerId === drag.id) {
      drag = null;
      view.classList.remove('dragging');
    }
  };
  view.addEventListener('pointerup', endDrag);
  view.addEventListener('pointercancel', endDrag);

  view.addEventListener(
    'wheel',
    (event) => {
      if (!(event.ctrlKey || event.metaKey)) return; // the view or the page scrolls
      event.preventDefault();
      wheelTurned += wheelPixels(event, view.clientHeight);
      if (Math.abs(wheelTurned) < WHEEL_STEP_PIXELS) return;
      const at = SCALES.findIndex((s) => s >= shownScale);
      const next = SCALES[Math.max(0, Math.min(SCALES.length - 1, (at < 0 ? SCALES.length - 1 : at) + (wheelTurned < 0 ? 1 : -1)))];
      wheelTurned = 0;
      if (next === shownScale) return;
      // The pixel under the pointer stays under it.
      const box = stack.getBoundingClientRect();
      const x = (event.clientX - box.left) / shownScale;
      const y = (event.clientY - box.top) / shownScale;
      const pointer = { x: event.clientX - view.getBoundingClientRect().left, y: event.clientY - view.getBoundingClientRect().top };
      onScaleChange(next);
      const after = stack.getBoundingClientRect();
      const origin = { x: after.left - view.getBoundingClientRect().left + view.scrollLeft, y: after.top - view.getBoundingClientRect().top + view.scrollTop };
      view.scrollLeft = origin.x + x * next - pointer.x;
      view.scrollTop = origin.y + y * next - pointer.y;
    },
    { passive: false },
  );

  const shareAt = (clientX) => {
    const box = stack.getBoundingClientRect();
    return Math.min(1, Math.max(0, (clientX - box.left) / box.width));
  };
  divider.addEventListener('pointerdown', (event) => {
    sliding = event.pointerId;
    try {
      divider.setPointerCapture(event.pointerId);
    } catch {
      // Gone already: the slide goes on uncaptured.
    }
    event.preventDefault();
  });
  divider.addEventListener('pointermove', (event) => {
    if (sliding !== event.pointerId) return;
    share = shareAt(event.clientX);
    showDivider();
  });
  const endSlide = () => {
    sliding = null;
  };
  divider.addEventListener('pointerup', endSlide);
  divider.addEventListener('pointercancel', endSlide);
  divider.addEventListener('keydown', (event) => {
    const percent = share * 100;
    const to = {
      ArrowLeft: percent - DIVIDER_STEP,
      ArrowDown: percent - DIVIDER_STEP,
      ArrowRight: percent + DIVIDER_STEP,
      ArrowUp: percent + DIVIDER_STEP,
      PageDown: percent - DIVIDER_PAGE_STEP,
      PageUp: percent + DIVIDER_PAGE_STEP,
      Home: 0,
      End: 100,
    }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    share = Math.min(100, Math.max(0, Math.round(to))) / 100;
    showDivider();
  });

  showDivider();
  return {
    layout,
    setComparing,
    get scale() {
      return shownScale;
    },
  };
}

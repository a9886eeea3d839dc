// The frames of a sequence, as the page holds them: the files in order, the
// one shown in the crop editor, and the strip that lists them with a
// thumbnail each, to reorder (drag, or the buttons), remove and step
// through.

import { baseName } from './downloads.js';

const THUMB_WIDTH = 40;
const THUMB_HEIGHT = 50;

// The thumbnail drawn whole in its canvas, centred.
function paintThumbnail(canvas, bitmap) {
  const s = Math.min(THUMB_WIDTH / bitmap.width, THUMB_HEIGHT / bitmap.height);
  const w = bitmap.width * s;
  const h = bitmap.height * s;
  canvas.getContext('2d').drawImage(bitmap, (THUMB_WIDTH - w) / 2, (THUMB_HEIGHT - h) / 2, w, h);
}

// Each frame's NAME for its files: the file's name without its last
// extension, made unique where two share one (a second "walk" is "walk-2").
export function frameNames(frames) {
  const taken = new Set();
  return frames.map(({ name }) => {
    const base = baseName(name);
    let unique = base;
    for (let n = 2; taken.has(unique); ++n) unique = `${base}-${n}`;
    taken.add(unique);
    return unique;
  });
}

// elements: { section, list, summary, previous, next, single }; onShow(k)
// shows frame k in the editor; onChange() follows any change of the frames;
// thumbnail(file) gives an ImageBitmap (or null) for a frame's thumbnail;
// onSingle() goes back to one picture.
export function createFrameStrip({ elements, onShow, onChange, thumbnail, onSingle }) {
  let frames = []; // { file, name, id, thumb }
  let current = 0;
  let ids = 0;
  let dragged = null;
  let duration = () => '';
  let locked = false;

  function describe() {
    const count = frames.length;
    const shown = frames[current];
    elements.summary.textContent =
      count === 0
        ? ''
        : `${count} frames${duration(count)}; frame ${current + 1} (${shown.name}) is shown. The crop, the fit, the turn and the adjustments are those of every frame; a frame of another size takes the crop in proportion to its own.`;
    elements.previous.disabled = locked || current === 0;
    elements.next.disabled = locked || current >= count - 1;
    elements.single.disabled = locked;
    if (locked) for (const control of elements.list.querySelectorAll('button')) control.disabled = true;
    for (const item of elements.list.children) item.draggable = !locked;
  }

  function button(text, label, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    if (label) b.setAttribute('aria-label', label);
    b.addEventListener('click', action);
    return b;
  }

  function render() {
    const focused = document.activeElement?.dataset?.frameAction ?? null;
    const focusedId = document.activeElement?.closest?.('li')?.dataset.frame ?? null;
    elements.list.replaceChildren(
      ...frames.map((frame, k) => {
        const item = document.createElement('li');
        item.dataset.frame = String(frame.id);
        item.draggable = true;
        if (k === current) item.setAttribute('aria-current', 'true');
        const thumb = document.createElement('canvas');
        thumb.width = THUMB_WIDTH;
        thumb.height = THUMB_HEIGHT;
        thumb.setAttribute('aria-hidden', 'true');
        if (frame.thumb) paintThumbnail(thumb, frame.thumb);
        const show = button('', `Show frame ${k + 1}, ${frame.name}`, () => showFrame(k));
        show.className = 'frame-show';
        show.dataset.frameAction = 'show';
        const label = document.createElement('span');
        label.textContent = `${k + 1}. ${frame.name}`;
        show.append(thumb, label);
        const earlier = button('↑', `Move frame ${k + 1}, ${frame.name}, earlier`, () => move(k, -1));
        earlier.dataset.frameAction = 'earlier';
        earlier.disabled = k === 0;
        const later = button('↓', `Move frame ${k + 1}, ${frame.name}, later`, () => move(k, 1));
        later.dataset.frameAction = 'later';
        later.disabled = k === frames.length - 1;
        const remove = button('✕', `Remove frame ${k + 1}, ${frame.name}`, () => removeFrame(k));
        remove.dataset.frameAction = 'remove';
        item.append(show, earlier, later, remove);
        item.addEventListener('dragstart', (event) => {
          dragged = frame.id;
          event.dataTransfer.effectAllowed = 'move';
          event.dataTransfer.setData('text/plain', frame.name);
        });
        item.addEventListener('dragover', (event) => {
          if (dragged === null) return;
          event.preventDefault();
          event.stopPropagation();
        });
        item.addEventListener('drop', (event) => {
          if (dragged === null) return;
          event.preventDefault();
          event.stopPropagation();
          const from = frames.findIndex((f) => f.id === dragged);
          dragged = null;
          if (from >= 0 && from !== k) moveTo(from, k);
        });
        item.addEventListener('dragend', () => {
          dragged = null;
        });
        return item;
      }),
    );
    // The focus stays on the frame it was on, wherever that frame went.
    if (focusedId !== null) {
      const item = elements.list.querySelector(`li[data-frame="${focusedId}"]`);
      const target = item?.querySelector(`[data-frame-action="${focused}"]:not(:disabled)`) ?? item?.querySelector('.frame-show');
      target?.focus();
    }
    describe();
  }

  function moveTo(from, to) {
    const shownId = frames[current].id;
    const [frame] = frames.splice(from, 1);
    frames.splice(to, 0, frame);
    current = frames.findIndex((f) => f.id === shownId);
    render();
    onChange();
  }

  function move(k, by) {
    const to = k + by;
    if (to < 0 || to >= frames.length) return;
    moveTo(k, to);
  }

  function removeFrame(k) {
    const wasShown = k === current;
    frames[k].thumb?.close?.();
    frames.splice(k, 1);
    if (frames.length <= 1) {
      const last = frames[0]?.file ?? null;
      clear();
      onSingle(last);
      return;
    }
    if (current > k || current >= frames.length) current = Math.max(0, current - 1);
    render();
    onChange();
    if (wasShown) onShow(current);
  }

  function showFrame(k) {
    if (k < 0 || k >= frames.length || k === current) return;
    current = k;
    render();
    onShow(k);
  }

  function clear() {
    for (const frame of frames) frame.thumb?.close?.();
    frames = [];
    current = 0;
    elements.section.hidden = true;
    elements.list.replaceChildren();
    describe();
  }

  // Thumbnails one at a time, after the strip is shown: a long sequence
  // does not hold the page up.
  async function makeThumbnails(list) {
    for (const frame of list) {
      if (!frames.includes(frame)) continue;
      try {
        frame.thumb = await thumbnail(frame.file);
      } catch {
        frame.thumb = null;
      }
      if (!frames.includes(frame)) {
        frame.thumb?.close?.();
        continue;
      }
      const canvas = elements.list.querySelector(`li[data-frame="${frame.id}"] canvas`);
      if (canvas && frame.thumb) paintThumbnail(canvas, frame.thumb);
    }
  }

  elements.previous.addEventListener('click', () => showFrame(current - 1));
  elements.next.addEventListener('click', () => showFrame(current + 1));
  elements.single.addEventListener('click', () => {
    const shown = frames[current]?.file ?? null;
    clear();
    onSingle(shown);
  });

  return {
    // frames: [{ file, name }] in their order, each file a File or a frame
    // decoded from an animation.
    set(list) {
      clear();
      frames = list.map(({ file, name }) => ({ file, name, id: ++ids, thumb: null }));
      elements.section.hidden = false;
      render();
      onChange();
      makeThumbnails([...frames]);
    },
    clear,
    get active() {
      return frames.length > 1;
    },
    get frames() {
      return frames;
    },
    get current() {
      return current;
    },
    get currentFile() {
      return frames[current]?.file ?? null;
    },
    // How the count reads with its time at the player's rate.
    setDuration(describeDuration) {
      duration = describeDuration;
      describe();
    },
    // Locked while a conversion runs, which must not see its frames change.
    setDisabled(disabled) {
      locked = disabled;
      render();
    },
  };
}

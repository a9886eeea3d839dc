// A sequence's frames made into the converter's inputs, and the choices of
// tessera-frames read from the page. Every frame is fitted as the frame
// shown is, by the converter's own fit: its turn, its crop in proportion to
// its size, the fit, the bars and the adjustments; a 224 × 283 P6 is taken
// as it is. Each decoded picture is let go once its input is made.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { FIT_STRETCH, clampCrop, cropFromRelative, fitRegion } from './crop_geometry.js';
import { pixelsOf } from '../pictures/picture_intake.js';
import { turnedRight } from '../pictures/quarter_turn.js';
import '../converter/protocol.js';

const MESSAGE = globalThis.TesseraProtocol;

// The largest steady threshold the page passes exactly (2^53 - 1): far above
// any that keeps a cell for a reason (10^12 is 15 levels of 255 in every
// channel).
const MOST_STEADY = Number.MAX_SAFE_INTEGER;
const MOST_CHANGES = 9999;
const MILLIONTHS = 1e6;
// The crop of a frame shown without one (a P6 taken as it is).
const CENTRED = { x: 0.5, y: 0.5, zoom: 1 };

// The frames' inputs, in order: { inputs } or { failed: { k, name, reason } }
// for the first frame that cannot be made. told(k) is told as frame k
// begins; stillOn() false gives up (null).
export async function prepareFrames({ frames, turns, fit, relative, bars, adjust, read, ask, told, stillOn }) {
  const inputs = [];
  for (let k = 0; k < frames.length; ++k) {
    if (!stillOn()) return null;
    told(k);
    const { file, name } = frames[k];
    let picture;
    try {
      picture = await read(file);
    } catch (error) {
      return { failed: { k, name, reason: error.message } };
    }
    if (picture.error) return { failed: { k, name, reason: picture.error } };
    let pixels = pixelsOf(picture);
    picture.bitmap?.close();
    if (!picture.exact) for (let t = 0; t < turns % 4; ++t) pixels = turnedRight(pixels.rgba, pixels.width, pixels.height);
    const mode = picture.exact ? FIT_STRETCH : fit;
    const region = picture.exact
      ? { left: 0, top: 0, right: PICTURE_WIDTH, bottom: PICTURE_HEIGHT }
      : fitRegion(
          pixels.width,
          pixels.height,
          fit,
          clampCrop(pixels.width, pixels.height, cropFromRelative(pixels.width, pixels.height, relative ?? CENTRED)),
        );
    try {
      await ask({ type: MESSAGE.SOURCE, ...pixels }, [pixels.rgba.buffer]);
      const { rgb } = await ask({ type: MESSAGE.FIT, mode, region, bars, adjust });
      inputs.push(rgb);
    } catch (error) {
      return { failed: { k, name, reason: error.message } };
    }
  }
  return { inputs };
}

// A number of per cent, as tessera-frames reads --within: digits with at
// most six decimals, in millionths; null for anything else.
export function perCentMillionths(text) {
  const match = /^(\d{1,9})(?:\.(\d{1,6}))?$/.exec(text.trim());
  if (!match) return null;
  return Number(match[1]) * MILLIONTHS + Number((match[2] ?? '').padEnd(6, '0'));
}

// The choices the page's controls make: { choices } for the converter and
// the command line that gives the same files, or { error }.
export function readSequenceChoices({ fixed, colours, changes, within, compare, steadyOn, steady, previews }) {
  const choices = { fixed, changes: null, within: null, compare, steady: null };
  const options = [];
  for (const role of ['bck', 'brd', 'aux']) if (fixed[role] !== undefined) options.push(`--${role} ${fixed[role]}`);
  if (colours === 'changes') {
    const count = Number(changes);
    if (!/^\d+$/.test(changes.trim()) || count < 1 || count > MOST_CHANGES)
      return { error: `the number of changes is a whole number from 1 to ${MOST_CHANGES}` };
    choices.changes = count;
    options.push(`--changes ${count}`);
  } else if (colours === 'within') {
    const value = perCentMillionths(within);
    if (value === null) return { error: 'the price is a number of per cent such as 1 or 0.5, at most six decimals' };
    choices.within = value;
    options.push(`--within ${within.trim()}`);
  }
  if (steadyOn) {
    const text = steady.trim();
    if (!/^\d{1,16}$/.test(text) || Number(text) > MOST_STEADY)
      return { error: `the steady cells' threshold is a whole number from 0 to ${MOST_STEADY}` };
    choices.steady = Number(text);
    options.push(`--steady ${text}`);
  }
  if (compare) options.push('--compare');
  if (previews) options.push('--previews');
  return { choices, options };
}

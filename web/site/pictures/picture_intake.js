// Pictures coming in, chosen, dropped, pasted or turned, and the converter's
// copy of the one shown. Only the picture asked for last counts: one read
// or turned meanwhile is let go. The converter keeps one picture to fit
// (its 'source'), which a picture on its way replaces before the page has
// taken it; should that picture then come to nothing (a later file that
// cannot be read, memory running out), the converter is given the one shown
// back, so that no fit is ever made of a picture the page does not show.

import { PICTURE_HEIGHT, PICTURE_WIDTH } from '../common/geometry.js';
import { turnedRight } from './quarter_turn.js';
import '../converter/protocol.js';

const MESSAGE = globalThis.TesseraProtocol;

const RGBA = 4;
const OPAQUE = 255;

// The converter's RGBA for a picture read: a 224 x 283 P6 taken as it is,
// which the module copies through unscaled, or the decoded pixels.
export function pixelsOf(picture) {
  if (!picture.exact) return { rgba: picture.rgba, width: picture.bitmap.width, height: picture.bitmap.height };
  const rgba = new Uint8ClampedArray(PICTURE_WIDTH * PICTURE_HEIGHT * RGBA);
  for (let i = 0, o = 0; o < rgba.length; i += 3, o += RGBA) {
    rgba[o] = picture.exact[i];
    rgba[o + 1] = picture.exact[i + 1];
    rgba[o + 2] = picture.exact[i + 2];
    rgba[o + 3] = OPAQUE;
  }
  return { rgba, width: PICTURE_WIDTH, height: PICTURE_HEIGHT };
}

// read(file) gives what picture_file.js's readPictureFile gives; ask(message,
// transfer) reaches the converter; makeBitmap(rgba, width, height) draws
// pixels for the editor, and viewBitmap(bitmap) gives the editor's bitmap of
// one read (a smaller one for a large picture). accept(shown, before) is
// told of a picture taken, refuse(text) of one that cannot be, busy(reading)
// whether one is on its way, restored() of the picture shown given back to
// the converter (whose fits are then to be made again).
//
// shown: { fileName, file, number, turns, exact, bitmap, width, height,
// note }, the number counting the files asked for. The pixels themselves go
// to the converter and are not kept here: a large picture's would hold
// hundreds of megabytes for as long as it is shown. A turn, or a converter
// that must be given the picture again, reads the file once more.
export function createPictureIntake({ read, ask, makeBitmap, viewBitmap = async (bitmap) => bitmap, accept, refuse, busy, restored }) {
  let latest = 0; // the number of the picture asked for last
  let shown = null;
  let shownP6 = null; // the bytes of a picture taken as it is, small enough to keep
  let sourcesSent = 0;
  let sourceShown = 0; // which of those sent is the one shown
  let reading = 0; // pictures on their way

  // The pixels (or a promise of them) go over rather than being copied;
  // from the start the converter counts as holding something else until it
  // has them.
  async function sendSource(pixels) {
    const number = ++sourcesSent;
    const ready = await pixels;
    await ask({ type: MESSAGE.SOURCE, ...ready }, [ready.rgba.buffer]);
    return number;
  }

  // The picture shown sent again, read once more.
  async function sendShownAgain() {
    const number = await sendSource(pixelsOfShown(shown.turns));
    // Another picture sent meanwhile counts instead.
    if (number === sourcesSent) sourceShown = number;
  }

  // The pixels of the picture shown, turns quarter turns right of the file,
  // read again; an Error where the file can no longer be read.
  async function pixelsOfShown(turns) {
    if (shown.exact) return pixelsOf({ exact: shownP6 });
    const picture = await read(shown.file);
    if (picture.error) throw new Error(`“${shown.fileName}” can no longer be read: ${picture.error}`);
    let pixels = pixelsOf(picture);
    picture.bitmap?.close();
    for (let t = 0; t < turns % 4; ++t) pixels = turnedRight(pixels.rgba, pixels.width, pixels.height);
    return pixels;
  }

  // After the picture asked for last came to nothing. Should the picture
  // shown not be read again, the converter holds another, and no fit is
  // made (holdsShown) until a picture is taken.
  async function keepShown() {
    if (!shown || sourcesSent === sourceShown) return;
    try {
      await sendShownAgain();
    } catch (error) {
      refuse(`The converter could not take the picture again: ${error.message}.`);
      return;
    }
    if (sourceShown === sourcesSent) restored();
  }

  function begin() {
    ++reading;
    busy(true);
  }

  function end() {
    --reading;
    busy(reading > 0);
  }

  // Gives the converter the picture's pixels, and takes the picture if it
  // is still the one asked for last; false where it is not taken.
  async function takeIn(number, next, pixels, p6, failure) {
    let sent;
    try {
      sent = await sendSource(pixels);
    } catch (error) {
      next.bitmap?.close();
      if (number === latest) {
        refuse(failure(error));
        await keepShown();
      }
      return false;
    }
    if (number !== latest) {
      next.bitmap?.close();
      return false;
    }
    sourceShown = sent;
    const before = shown;
    shown = next;
    shownP6 = p6;
    accept(shown, before);
    return true;
  }

  return {
    get shown() {
      return shown;
    },
    get reading() {
      return reading > 0;
    },
    // Whether the converter holds the picture shown, for a fit to be made of.
    get holdsShown() {
      return shown !== null && sourceShown === sourcesSent;
    },
    // turns: quarter turns right to give it at once (another frame of a
    // sequence, turned as the one before).
    async take(file, turns = 0) {
      const number = ++latest;
      begin();
      try {
        const picture = await read(file);
        if (number !== latest) {
          picture.bitmap?.close();
          return false;
        }
        if (picture.error) {
          // Whatever was on the page stays as it was.
          refuse(`“${file.name}” cannot be used: ${picture.error}.`);
          await keepShown();
          return false;
        }
        let pixels = pixelsOf(picture);
        let bitmap = picture.bitmap ?? null;
        const turned = picture.exact ? 0 : turns % 4;
        try {
          if (turned > 0) {
            for (let t = 0; t < turned; ++t) pixels = turnedRight(pixels.rgba, pixels.width, pixels.height);
            bitmap?.close();
            bitmap = await makeBitmap(pixels.rgba, pixels.width, pixels.height);
          } else if (bitmap) {
            bitmap = await viewBitmap(bitmap);
          }
        } catch (error) {
          if (number === latest) refuse(`The picture could not be ${turned > 0 ? 'turned' : 'shown'}: ${error.message}.`);
          return false;
        }
        const next = {
          fileName: file.name,
          file,
          number,
          turns: turned,
          exact: Boolean(picture.exact),
          bitmap,
          width: pixels.width,
          height: pixels.height,
          note: picture.note ?? null,
        };
        return await takeIn(number, next, pixels, picture.exact ?? null, (error) => `“${file.name}” cannot be used: ${error.message}.`);
      } finally {
        end();
      }
    },
    // The picture shown a quarter turn to the right, pixel for pixel.
    async turn() {
      if (!shown || shown.exact) return false;
      const number = ++latest;
      const from = shown;
      begin();
      try {
        let pixels;
        let bitmap;
        try {
          pixels = await pixelsOfShown(from.turns + 1);
          if (number !== latest) return false;
          bitmap = await makeBitmap(pixels.rgba, pixels.width, pixels.height);
        } catch (error) {
          if (number === latest) refuse(`The picture could not be turned: ${error.message}.`);
          return false;
        }
        const next = { ...from, turns: (from.turns + 1) % 4, bitmap, width: pixels.width, height: pixels.height };
        return await takeIn(number, next, pixels, null, (error) => `The picture could not be turned: ${error.message}.`);
      } finally {
        end();
      }
    },
    // The picture shown, given anew to a converter started again.
    async resend() {
      if (shown) await sendShownAgain();
    },
  };
}

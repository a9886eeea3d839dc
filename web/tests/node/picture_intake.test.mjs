// Pictures coming in, with a file reader and a converter whose answers the
// test holds back and lets go in any order: only the picture asked for last
// is taken, and the converter is never left holding a picture the page does
// not show; the pixels go to the converter and are read again when a turn
// or a converter started again needs them.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createPictureIntake } from '../../site/pictures/picture_intake.js';

// A promise and the hands to settle it.
function held() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A decoded picture of width x height whose first byte names it.
function picture(tag, width = 2, height = 1) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  rgba[0] = tag;
  let closed = false;
  return {
    rgba,
    // Closed, a bitmap has no size, as a browser's has none.
    bitmap: {
      get width() {
        return closed ? 0 : width;
      },
      get height() {
        return closed ? 0 : height;
      },
      close: () => (closed = true),
      get closed() {
        return closed;
      },
    },
  };
}

function harness() {
  const reads = new Map(); // file name -> held
  const sources = []; // { tag, width, height, answer: held }
  const seen = { accepted: [], refused: [], restored: 0, busy: [] };
  const intake = createPictureIntake({
    read: (file) => {
      const h = held();
      reads.set(file.name, h);
      return h.promise;
    },
    ask: (message, transfer = []) => {
      assert.equal(message.type, 'source');
      const answer = held();
      sources.push({ tag: message.rgba[0], rgba: message.rgba, width: message.width, height: message.height, transfer, answer });
      return answer.promise;
    },
    makeBitmap: async (rgba, width, height) => ({ width, height, close() {} }),
    accept: (shown) => seen.accepted.push(shown.fileName + (shown.turns ? `+${shown.turns}` : '')),
    refuse: (text) => seen.refused.push(text),
    busy: (reading) => seen.busy.push(reading),
    restored: () => ++seen.restored,
  });
  return { intake, reads, sources, seen };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// a.png, its first byte 1, read, sent and taken.
async function showFirst(intake, reads, sources, taken = picture(1)) {
  const first = intake.take({ name: 'a.png' });
  reads.get('a.png').resolve(taken);
  await settle();
  sources.at(-1).answer.resolve();
  assert.equal(await first, true);
}

// The converter's picture now: the last one it was sent.
const converterHas = (sources) => sources.at(-1).tag;

test('a file read more slowly than the one after it is let go', async () => {
  const { intake, reads, sources, seen } = harness();
  const slow = intake.take({ name: 'a.png' });
  const fast = intake.take({ name: 'b.png' });
  const a = picture(1);
  reads.get('b.png').resolve(picture(2));
  await settle();
  sources[0].answer.resolve();
  assert.equal(await fast, true);
  reads.get('a.png').resolve(a);
  assert.equal(await slow, false);
  assert.deepEqual(seen.accepted, ['b.png']);
  assert.equal(a.bitmap.closed, true, 'the bitmap let go is closed');
  assert.equal(sources.length, 1, 'nor was it sent to the converter');
  assert.equal(intake.reading, false);
  assert.equal(seen.busy.at(-1), false);
});

test('a picture sent, then overtaken by a file that cannot be read: the one shown goes back', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources);
  // b reaches the converter, and before its answer comes, c is chosen and
  // turns out to be no picture.
  const second = intake.take({ name: 'b.png' });
  reads.get('b.png').resolve(picture(2));
  await settle();
  assert.equal(converterHas(sources), 2);
  const third = intake.take({ name: 'c.txt' });
  reads.get('c.txt').resolve({ error: 'it is text, not a picture' });
  await settle();
  sources[1].answer.resolve();
  // a.png read again, to go back.
  reads.get('a.png').resolve(picture(1));
  await settle();
  sources[2].answer.resolve();
  assert.equal(await second, false);
  assert.equal(await third, false);
  assert.deepEqual(seen.accepted, ['a.png']);
  assert.deepEqual(seen.refused, ['“c.txt” cannot be used: it is text, not a picture.']);
  assert.equal(converterHas(sources), 1, 'the converter holds the picture shown');
  assert.equal(seen.restored, 1, 'whose input is made again');
  assert.equal(intake.shown.fileName, 'a.png');
});

test('a converter that cannot take a picture is given back the one shown', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources);
  const big = picture(3);
  const second = intake.take({ name: 'big.png' });
  reads.get('big.png').resolve(big);
  await settle();
  sources[1].answer.reject(new Error('the picture is too large for the memory the page may use'));
  await settle();
  reads.get('a.png').resolve(picture(1));
  await settle();
  sources[2].answer.resolve();
  assert.equal(await second, false);
  assert.equal(big.bitmap.closed, true);
  assert.deepEqual(seen.refused, ['“big.png” cannot be used: the picture is too large for the memory the page may use.']);
  assert.equal(converterHas(sources), 1);
  assert.equal(seen.restored, 1);
});

test('nothing is sent again where the converter already has the picture shown', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources);
  const second = intake.take({ name: 'c.txt' });
  reads.get('c.txt').resolve({ error: 'it is text, not a picture' });
  await second;
  assert.equal(sources.length, 1);
  assert.equal(seen.restored, 0);
});

test('a quarter turn reads the file again, sends the turned pixels and counts the turns', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources, picture(7, 3, 2));
  const turning = intake.turn();
  await settle();
  assert.equal(sources.length, 1, 'nothing sent before the file is read again');
  reads.get('a.png').resolve(picture(7, 3, 2));
  await settle();
  assert.deepEqual([sources[1].width, sources[1].height], [2, 3]);
  // The old top-left pixel is the new top-right one (the first row's last).
  assert.equal(sources[1].rgba[4], 7);
  assert.equal(sources[1].rgba[0], 0);
  sources[1].answer.resolve();
  assert.equal(await turning, true);
  assert.deepEqual(seen.accepted, ['a.png', 'a.png+1']);
  assert.equal(intake.shown.number, 1, 'still the file chosen');
  // A second turn from the file again: two turns of it.
  const again = intake.turn();
  await settle();
  reads.get('a.png').resolve(picture(7, 3, 2));
  await settle();
  assert.deepEqual([sources[2].width, sources[2].height], [3, 2]);
  // Turned twice, the top-left pixel is the bottom-right one.
  assert.equal(sources[2].rgba[(3 * 2 - 1) * 4], 7);
  sources[2].answer.resolve();
  assert.equal(await again, true);
  assert.equal(intake.shown.turns, 2);
});

test('the pixels go over to the converter, and the page keeps none of them', async () => {
  const { intake, reads, sources } = harness();
  await showFirst(intake, reads, sources);
  assert.deepEqual(sources[0].transfer, [sources[0].rgba.buffer], 'sent as a transfer, not a copy');
  assert.equal('pixels' in intake.shown, false);
  assert.equal(intake.holdsShown, true);
});

test('a file that can no longer be read is not turned, and the picture shown stays as it was', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources);
  const turning = intake.turn();
  await settle();
  reads.get('a.png').resolve({ error: 'it cannot be read (NotReadableError)' });
  assert.equal(await turning, false);
  assert.deepEqual(seen.refused, ['The picture could not be turned: “a.png” can no longer be read: it cannot be read (NotReadableError).']);
  assert.equal(sources.length, 1);
  assert.equal(intake.shown.turns, 0);
  assert.equal(intake.holdsShown, true, 'the converter still has it');
});

test('the picture shown given back needs its file again: where it cannot be read, no fit is to be made', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources);
  const second = intake.take({ name: 'b.png' });
  reads.get('b.png').resolve(picture(2));
  await settle();
  const third = intake.take({ name: 'c.txt' });
  reads.get('c.txt').resolve({ error: 'it is text, not a picture' });
  await settle();
  sources[1].answer.resolve();
  await settle();
  // a.png is read again to go back, and can no longer be.
  reads.get('a.png').resolve({ error: 'it cannot be read (NotReadableError)' });
  assert.equal(await second, false);
  assert.equal(await third, false);
  assert.equal(converterHas(sources), 2, 'the converter still has b.png');
  assert.equal(intake.holdsShown, false, 'so nothing is fitted of it as a.png');
  assert.equal(seen.restored, 0);
  assert.equal(seen.refused.at(-1), 'The converter could not take the picture again: “a.png” can no longer be read: it cannot be read (NotReadableError).');
  // A picture taken then is the converter's and the page's again.
  const fourth = intake.take({ name: 'd.png' });
  reads.get('d.png').resolve(picture(4));
  await settle();
  sources.at(-1).answer.resolve();
  assert.equal(await fourth, true);
  assert.equal(intake.holdsShown, true);
});

test('a converter started again is given the picture shown, read again and turned as shown', async () => {
  const { intake, reads, sources } = harness();
  await showFirst(intake, reads, sources, picture(9, 3, 2));
  const turning = intake.turn();
  await settle();
  reads.get('a.png').resolve(picture(9, 3, 2));
  await settle();
  sources[1].answer.resolve();
  await turning;
  const resending = intake.resend();
  await settle();
  assert.equal(intake.holdsShown, false, 'not while it is on its way');
  reads.get('a.png').resolve(picture(9, 3, 2));
  await settle();
  assert.deepEqual([sources[2].width, sources[2].height], [2, 3]);
  assert.equal(sources[2].rgba[4], 9);
  sources[2].answer.resolve();
  await resending;
  assert.equal(intake.holdsShown, true);
});

test('a picture taken as it is cannot be turned', async () => {
  const { intake, reads, sources } = harness();
  const first = intake.take({ name: 'x.ppm' });
  reads.get('x.ppm').resolve({ exact: new Uint8Array(224 * 283 * 3).fill(5) });
  await settle();
  assert.deepEqual([sources[0].width, sources[0].height], [224, 283]);
  assert.equal(sources[0].tag, 5);
  sources[0].answer.resolve();
  await first;
  assert.equal(await intake.turn(), false);
  assert.equal(sources.length, 1);
});

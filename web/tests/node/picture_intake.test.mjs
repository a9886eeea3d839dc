// Pictures coming in, with a file reader and a converter whose answers the
// test holds back and lets go in any order: only the picture asked for last
// is taken, and the converter is never left holding a picture the page does
// not show.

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
    bitmap: {
      width,
      height,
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
    ask: (message) => {
      assert.equal(message.type, 'source');
      const answer = held();
      sources.push({ tag: message.rgba[0], width: message.width, height: message.height, answer });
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
  sources[2]?.answer.resolve();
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

test('a quarter turn sends the turned pixels and counts the turns', async () => {
  const { intake, reads, sources, seen } = harness();
  await showFirst(intake, reads, sources, picture(7, 3, 2));
  const turning = intake.turn();
  await settle();
  assert.deepEqual([sources[1].width, sources[1].height], [2, 3]);
  // The old top-left pixel is the new top-right one (the first row's last).
  sources[1].answer.resolve();
  assert.equal(await turning, true);
  assert.deepEqual(seen.accepted, ['a.png', 'a.png+1']);
  assert.equal(intake.shown.pixels.rgba[4], 7);
  assert.equal(intake.shown.number, 1, 'still the file chosen');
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

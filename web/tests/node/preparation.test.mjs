// The page's preparation of the converter's input, with a module whose
// answers the test holds back and lets go in any order.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createPreparation } from '../../site/pictures/preparation.js';

// Frames run when the test says so.
let frames = [];
globalThis.requestAnimationFrame = (callback) => frames.push(callback);
globalThis.cancelAnimationFrame = (id) => {
  frames[id - 1] = null;
};
const nextFrame = () => {
  const due = frames;
  frames = [];
  for (const callback of due) callback?.();
};

function harness() {
  const asked = []; // { message, resolve, reject }
  const seen = { prepared: [], failed: [], behind: [] };
  let settings = 'a';
  const preparation = createPreparation({
    ask: (message) => new Promise((resolve, reject) => asked.push({ message, resolve, reject })),
    request: () => (settings === null ? null : { message: { settings }, key: settings }),
    onPrepared: ({ key }) => seen.prepared.push(key),
    onFailed: (error) => seen.failed.push(error.message),
    onBehind: (behind) => seen.behind.push(behind),
  });
  return { asked, seen, preparation, set: (next) => (settings = next) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('only the latest fit counts, whatever order the answers come in', async () => {
  const { asked, seen, preparation, set } = harness();
  preparation.start();
  set('b');
  preparation.start();
  asked[1].resolve({ rgb: 'B' });
  asked[0].resolve({ rgb: 'A' });
  await settle();
  assert.deepEqual(seen.prepared, ['b']);
  assert.equal(preparation.prepared.rgb, 'B');
  assert.equal(preparation.isCurrent(), true);
  assert.equal(seen.behind.at(-1), false, 'no longer behind once both have ended');
});

test('changes within a frame make one fit; now() makes a waiting one at once', async () => {
  const { asked, preparation, set } = harness();
  set('c');
  preparation.schedule();
  preparation.schedule();
  assert.equal(preparation.behind, true);
  nextFrame();
  assert.equal(asked.length, 1);
  asked[0].resolve({ rgb: 'C' });
  await settle();
  set('d');
  preparation.schedule();
  const now = preparation.now();
  assert.equal(asked.length, 2, 'asked for without waiting for the frame');
  nextFrame();
  assert.equal(asked.length, 2, 'and not asked for again at the frame');
  asked[1].resolve({ rgb: 'D' });
  assert.equal(await now, 'D');
});

test('a failed fit leaves nothing to convert', async () => {
  const { asked, seen, preparation, set } = harness();
  preparation.start();
  asked[0].resolve({ rgb: 'A' });
  await settle();
  set('e');
  const now = preparation.now();
  await settle();
  asked[1].reject(new Error('out of memory'));
  assert.equal(await now, null);
  assert.deepEqual(seen.failed, ['out of memory']);
  assert.equal(preparation.prepared, null, 'not the older input in its place');
  assert.equal(preparation.isCurrent(), false);
});

test('an input of other settings is not current', async () => {
  const { asked, preparation, set } = harness();
  preparation.start();
  asked[0].resolve({ rgb: 'A' });
  await settle();
  set('f');
  assert.equal(preparation.isCurrent(), false);
  set(null);
  assert.equal(preparation.isCurrent(), false, 'nor is any with no picture');
});

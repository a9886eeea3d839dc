// The page's life cycle: every state and event against a table written out
// by hand from what a person may do, and the walks the page takes.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  CONVERTING,
  DONE,
  EMPTY,
  FAILED,
  PREPARING,
  READY,
  STATES,
  canConvert,
  createConversionLife,
  nextState,
  takesPicture,
} from '../../site/page/conversion_life.js';

const EVENTS = ['picture', 'change', 'prepared', 'unprepared', 'convert', 'done', 'priced', 'stopped', 'failed', 'lost'];
const _ = null; // no place for the event in the state

// One row per state, one column per event, in EVENTS' order.
const TABLE = {
  //             picture    change      prepared    unprepared  convert     done  priced stopped failed lost
  [EMPTY]:      [PREPARING, _,          _,          _,          _,          _,    _,     _,      _,     EMPTY],
  [PREPARING]:  [PREPARING, PREPARING,  READY,      FAILED,     _,          _,    _,     _,      _,     PREPARING],
  [READY]:      [PREPARING, READY,      READY,      FAILED,     CONVERTING, _,    _,     _,      _,     PREPARING],
  [CONVERTING]: [_,         CONVERTING, CONVERTING, CONVERTING, _,          DONE, READY, READY,  READY, PREPARING],
  [DONE]:       [PREPARING, READY,      DONE,       FAILED,     CONVERTING, _,    _,     _,      _,     PREPARING],
  [FAILED]:     [PREPARING, PREPARING,  READY,      FAILED,     _,          _,    _,     _,      _,     PREPARING],
};

test('every state and event', () => {
  assert.deepEqual(STATES.toSorted(), Object.keys(TABLE).toSorted());
  for (const [state, row] of Object.entries(TABLE)) {
    EVENTS.forEach((event, i) => assert.equal(nextState(state, event), row[i], `${event} while ${state}`));
  }
});

test('Convert only with an input made, a new picture only between conversions', () => {
  const convertible = STATES.filter(canConvert).toSorted();
  assert.deepEqual(convertible, [DONE, READY].toSorted());
  assert.deepEqual(STATES.filter((s) => !takesPicture(s)), [CONVERTING]);
});

test('the walks the page takes', () => {
  const seen = [];
  const life = createConversionLife((now, before) => seen.push(`${before}>${now}`));
  for (const event of ['picture', 'change', 'prepared', 'convert', 'change', 'prepared', 'done', 'change', 'convert', 'lost']) {
    life.go(event);
  }
  assert.equal(life.state, PREPARING);
  assert.deepEqual(seen, [
    'empty>preparing',
    'preparing>ready',
    'ready>converting',
    'converting>done',
    'done>ready',
    'ready>converting',
    'converting>preparing',
  ]);
  // Two conversions at once cannot be.
  life.go('prepared');
  life.go('convert');
  assert.throws(() => life.go('convert'), /cannot take “convert” while converting/);
  assert.equal(life.state, CONVERTING, 'a refused event moves nothing');
});

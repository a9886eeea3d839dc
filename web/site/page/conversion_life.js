// The conversion's life cycle as the page lives it: what state it is in, and
// which events may move it where. What a person may do follows from the
// state alone: Convert only with an input made of the settings shown, one
// conversion at a time, a new picture only between conversions.
//
//   empty       no picture yet
//   preparing   a picture taken, its input for the settings shown being made
//               (or the converter being started again)
//   ready       an input made, the converter ready: Convert (a change of
//               settings since is fitted at once when it is pressed, so a
//               click just after a change is not lost)
//   converting  one conversion under way, on a copy of the input: Stop (or a
//               sequence's search alone, for its prices)
//   done        its result shown, made of the input on offer: Convert again
//   failed      the input could not be made: a new picture or other settings
//
// Events: picture (a new picture taken), change (the settings changed, a new
// input is being made), prepared (the input of the settings shown is made),
// unprepared (it could not be made), convert, done, priced (a search alone
// ended, its prices told and no result made), stopped, failed (the
// conversion ended, each way), lost (the converter stopped and is started
// again). During a conversion the settings may change (the conversion has
// its own copy), so preparation events leave it converting; when it ends,
// the page tells where the input stands again.

export const EMPTY = 'empty';
export const PREPARING = 'preparing';
export const READY = 'ready';
export const CONVERTING = 'converting';
export const DONE = 'done';
export const FAILED = 'failed';

const TRANSITIONS = {
  [EMPTY]: { picture: PREPARING, lost: EMPTY },
  [PREPARING]: { picture: PREPARING, change: PREPARING, prepared: READY, unprepared: FAILED, lost: PREPARING },
  [READY]: {
    picture: PREPARING,
    change: READY,
    prepared: READY,
    unprepared: FAILED,
    convert: CONVERTING,
    lost: PREPARING,
  },
  [CONVERTING]: {
    change: CONVERTING,
    prepared: CONVERTING,
    unprepared: CONVERTING,
    done: DONE,
    priced: READY,
    stopped: READY,
    // The input is still there; the page says at once whether it is current.
    failed: READY,
    lost: PREPARING,
  },
  [DONE]: {
    picture: PREPARING,
    // The result is of other settings now.
    change: READY,
    prepared: DONE,
    unprepared: FAILED,
    convert: CONVERTING,
    lost: PREPARING,
  },
  [FAILED]: { picture: PREPARING, change: PREPARING, prepared: READY, unprepared: FAILED, lost: PREPARING },
};

export const STATES = Object.keys(TRANSITIONS);

// The state an event leads to, or null where it has no place (a bug in the
// caller, which must not move the page anywhere).
export function nextState(state, event) {
  return TRANSITIONS[state]?.[event] ?? null;
}

export function canConvert(state) {
  return state === READY || state === DONE;
}

// A new picture waits for the conversion under way to end.
export function takesPicture(state) {
  return state !== CONVERTING;
}

// { state, go(event) }: go moves to the next state and returns it, or
// throws where the event has no place in the state.
export function createConversionLife(onChange = () => {}) {
  let state = EMPTY;
  return {
    get state() {
      return state;
    },
    go(event) {
      const next = nextState(state, event);
      if (next === null) throw new Error(`the page cannot take “${event}” while ${state}`);
      const before = state;
      state = next;
      if (next !== before) onChange(next, before);
      return next;
    },
  };
}

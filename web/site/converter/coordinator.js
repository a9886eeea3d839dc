// Runs the conversion off the page's thread. This worker compiles the
// converter once and keeps an instance of its own, which owns the colour
// search's ledger. The search workers (search_worker.js), which the page
// starts before its first conversion and keeps, are joined to it by channels
// of their own; it sends them the compiled module once and each picture to
// prepare, hands them combinations with their bounds, merges their totals in
// order, measures combinations itself while fewer workers are ready than
// there are, and then draws and dithers the winner. Nothing is shared but by
// message, so the page needs no cross-origin isolation and any static server
// will do.
//
// Its messages, in and out, are those of protocol.js.

importScripts('../tessera_web.js', 'protocol.js', 'conversion_core.js');

const MESSAGE = TesseraProtocol;
const core = TesseraConversionCore;

// Combinations sent to a search worker and not yet answered: one to work on
// and one waiting, so that it never idles while an answer and the next
// combination are on their way. More would only weaken the bounds, which are
// those known when a combination is sent.
const IN_FLIGHT = 2;
// A search worker that holds combinations and has said nothing for this
// long, and for many times its slowest answer so far, is taken for stopped
// (a worker can end without an error event) and its combinations go to the
// others. Only the speed depends on it: a total measured twice is the same.
const STALL_FLOOR = 4000;
const STALL_FACTOR = 50;
const STALL_CHECK_INTERVAL = 500;

let lineSink = () => {};
const lines = core.createLineGatherer((message) => postMessage(message));

const PLANTED_AFTER = 3;
let planted = null;
let plantedCount = 0;
function strikePlanted(where) {
  if (planted !== where || ++plantedCount <= (where === 'coordinator-search' ? PLANTED_AFTER : 0)) return;
  planted = null;
  throw new WebAssembly.RuntimeError('unreachable (a fault planted by the tests)');
}

// Any error that escapes a handler ends this worker's usefulness: the page
// is told once, and starts a fresh one.
let fatalSent = false;
function fatal(error) {
  if (fatalSent) return;
  fatalSent = true;
  postMessage({ type: MESSAGE.FATAL, reason: error instanceof Error ? error.message : String(error) });
}
addEventListener('error', (event) => {
  event.preventDefault();
  fatal(event.error ?? event.message);
});
addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  fatal(event.reason);
});

// The module is built twice, with the same results: with relaxed SIMD's
// multiply-add and lane select, one instruction each where the strict forms
// take two and three, for the engines that have them, and without for the
// others. This smallest module holding both tells which this engine is.
// For the tests alone, coordinator.js?simd=plain takes the strict one anywhere.
const RELAXED_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // the magic and version
  0x01, 0x08, 0x01, 0x60, 0x03, 0x7b, 0x7b, 0x7b, 0x01, 0x7b, // (v128 v128 v128) -> v128
  0x03, 0x02, 0x01, 0x00, // one function of that type
  0x0a, 0x14, 0x01, 0x12, 0x00, // its body, no locals:
  0x20, 0x00, 0x20, 0x01, 0x20, 0x02, 0xfd, 0x87, 0x02, // f64x2.relaxed_madd of the three
  0x20, 0x01, 0x20, 0x02, 0xfd, 0x8c, 0x02, // i64x2.relaxed_laneselect of that and two
  0x0b,
]);
const RELAXED =
  new URLSearchParams(self.location.search).get('simd') !== 'plain' && WebAssembly.validate(RELAXED_PROBE);
// The modules lie at the site's root, beside the page.
const MODULE_FILE = RELAXED ? '../tessera_web_relaxed.wasm' : '../tessera_web.wasm';

const compiledPromise = core.compileModuleFile(MODULE_FILE);
const modulePromise = compiledPromise.then((compiled) =>
  core.instantiateConverter(compiled, {
    onProgressLine: (line) => lineSink(line),
    onSequenceTick: () => sequenceTick(),
  }),
);

// The engines make code fast only once it has run a while: this worker's own
// part of a conversion (preparing the picture, recording totals, dithering
// the winner) is run once as the page loads, on a made-up picture with every
// colour fixed, a search of one combination, so that the first conversion
// does not pay for it. The next conversion starts afresh (tessera_start), so
// nothing of it is kept; its progress lines go nowhere.
function warmOwnCode(module) {
  core.fillWarmPicture(module);
  if (!module._tessera_start(...core.WARM_COLOURS)) return;
  for (let i = module._tessera_claim(); i >= 0; i = module._tessera_claim()) {
    module._tessera_record(i, module._tessera_lead_total(i, Infinity), module._tessera_lead_ties());
  }
  if (module._tessera_done()) module._tessera_finish();
}

modulePromise.then(
  (module) => {
    // The most frames a sequence may have, counted for the most threads.
    postMessage({ type: MESSAGE.READY, relaxed: RELAXED, mostFrames: module._tessera_sequence_most_frames(16) });
    try {
      warmOwnCode(module);
    } catch {
      // Only speed is lost; a real fault shows in the first conversion.
    }
  },
  (error) => postMessage({ type: MESSAGE.FAILED, reason: `the converter did not load: ${error}` }),
);

// The search workers, kept until the page closes, so that only the first
// conversion pays for their start-up. Each is { id, port, connected,
// pending, given, inFlight, heard }: whether it has said that it holds its
// end of the channel, the prepare message kept for it until then, whether
// it has been sent the compiled module, the combinations it holds (each
// with the time it was sent) and when it was last heard from.
// One that stops, fails or falls silent is dropped, and its share falls to
// the others.
const pool = [];
// The conversion under way, which the workers' messages are for.
let search = null;
let conversions = 0;

function dropFromPool(entry) {
  const at = pool.indexOf(entry);
  if (at < 0) return;
  entry.port.close();
  pool.splice(at, 1);
  postMessage({ type: MESSAGE.SEARCH_WORKER_DROPPED, id: entry.id });
  search?.lose(entry);
}

// Firefox loses a compiled module posted to a port whose other end is still
// on its way to a worker that has not started: so nothing goes out to a
// search worker before it says it holds its end (MESSAGE.CONNECTED).
function sendPrepare(entry, prepare) {
  if (!entry.connected) {
    entry.pending = prepare;
    return;
  }
  const { conversion, rgb, frames, compiled } = prepare;
  entry.port.postMessage({ type: MESSAGE.PREPARE, conversion, rgb, frames, compiled: entry.given ? undefined : compiled });
  entry.given = true;
}

// A worker joined before any conversion needs it is sent the module at
// once, to make its instance and warm it (see search_worker.js), so that the
// first conversion finds it as fast as the later ones do.
async function warmUp(entry) {
  let compiled;
  try {
    compiled = await compiledPromise;
  } catch {
    return; // the conversion says so
  }
  if (entry.given || !entry.connected || !pool.includes(entry)) return;
  entry.port.postMessage({ type: MESSAGE.WARM, compiled });
  entry.given = true;
}

function joinPool(id, port) {
  // heard: when it last answered, or was sent work while it held none.
  const entry = { id, port, connected: false, pending: null, given: false, inFlight: new Map(), heard: 0 };
  port.onmessageerror = () => dropFromPool(entry);
  port.onmessage = (event) => {
    entry.heard = performance.now();
    if (event.data.type === MESSAGE.CONNECTED) {
      entry.connected = true;
      const prepare = entry.pending;
      entry.pending = null;
      // Only the picture of the conversion under way is still wanted.
      if (prepare && search && prepare.conversion === search.conversion) sendPrepare(entry, prepare);
      else warmUp(entry);
    } else if (event.data.type === MESSAGE.FAILED) dropFromPool(entry);
    else if (search && event.data.conversion === search.conversion) search.receive(entry, event.data);
  };
  pool.push(entry);
}

// Sends every worker of the pool the picture, the compiled module the first
// time with it.
function preparePool(compiled, rgb, conversion) {
  for (const entry of pool) {
    entry.inFlight.clear();
    sendPrepare(entry, { conversion, rgb, compiled });
  }
}

// This worker's own turns at the search come as tasks of their own, so that
// the workers' messages are taken between them.
const turns = new MessageChannel();
turns.port1.onmessage = () => search?.turn();

// Settles every combination of the ledger (core.pictureLedger, or a
// sequence's, core.sequenceLedger; or every frame's first pass of the scene
// cuts, core.passLedger, whose items are frames) on the search workers that
// are ready and, while fewer than wanted are, on this worker's own instance
// too. done resolves once the winner is final. A ledger may bring its own
// tally, let its first item go out with others (firstAlone false) and give
// a silent worker longer (stallFloor).
function ledgerSearch(module, conversion, wanted, ledger = core.pictureLedger(module)) {
  const count = ledger.count();
  let settled = 0;
  let finished = false;
  let resolveDone;
  const done = new Promise((resolve) => {
    resolveDone = resolve;
  });
  const tally = ledger.tally ?? core.createTally((message) => postMessage(message), count, lines.flush);
  // The workers that answered, those that were lost on the way, and the
  // longest any answer took.
  const answering = new Set();
  let lost = 0;
  let slowest = 0;
  let watch = 0;
  const report = () => {
    if (finished) return;
    finished = ledger.done();
    if (finished) clearInterval(watch);
    tally(settled, finished);
    if (finished) resolveDone();
  };
  const ready = [];
  let sent = 0;
  let answered = 0;
  // Combinations of a worker that stopped, to go out again before anything.
  const orphans = [];
  // The next combination to measure, settling on the way those that the
  // ledger lets go unevaluated; -1 when there is none to send now. Until the
  // first total is in, nothing bounds a combination, and one measured
  // without a bound costs many times the work of one with: so the first
  // goes out alone. The ledger itself holds back a combination whose swap
  // partner is still out, since the partner's result may spare its work.
  const next = () => {
    if (orphans.length > 0) return orphans.shift();
    if (answered === 0 && sent > 0 && ledger.firstAlone !== false) return -1;
    for (;;) {
      const index = ledger.claim();
      if (index < 0) return -1;
      if (!ledger.maySkip(index)) {
        ++sent;
        return index;
      }
      ledger.skip(index);
      ++settled;
    }
  };
  const settle = (index, total, ties) => {
    strikePlanted('coordinator-search');
    ledger.record(index, total, ties);
    ++settled;
    ++answered;
  };
  // Sends combinations until the worker has IN_FLIGHT.
  const feed = (entry) => {
    while (entry.inFlight.size < IN_FLIGHT) {
      const index = next();
      if (index < 0) return;
      entry.port.postMessage({
        type: MESSAGE.COMBINATION,
        conversion,
        index,
        ...ledger.combination(index),
        bound: ledger.bound(index),
      });
      const now = performance.now();
      if (entry.inFlight.size === 0) entry.heard = now;
      entry.inFlight.set(index, now);
    }
  };
  let turnAsked = false;
  const askTurn = () => {
    if (finished || turnAsked) return;
    turnAsked = true;
    turns.port2.postMessage(null);
  };
  // Once every worker asked for is ready, this worker only hands out and
  // merges: measuring too would hold their answers up.
  const turn = () => {
    turnAsked = false;
    if (finished || (ready.length > 0 && ready.length >= wanted)) return;
    const index = next();
    if (index < 0) return;
    const { total, ties } = ledger.measure(index, ledger.bound(index));
    settle(index, total, ties);
    ready.forEach(feed);
    report();
    askTurn();
  };
  const receive = (entry, message) => {
    if (finished) return;
    if (message.type === MESSAGE.PREPARED) {
      ready.push(entry);
      feed(entry);
    } else if (message.type === MESSAGE.TOTAL && entry.inFlight.has(message.index)) {
      slowest = Math.max(slowest, performance.now() - entry.inFlight.get(message.index));
      entry.inFlight.delete(message.index);
      answering.add(entry);
      const first = answered === 0;
      settle(message.index, message.total, message.ties);
      // The first total lets every worker that is ready begin.
      if (first) ready.forEach(feed);
      else feed(entry);
    }
    report();
    askTurn();
  };
  const lose = (entry) => {
    if (finished) return;
    if (answering.delete(entry) || entry.inFlight.size > 0 || ready.includes(entry)) ++lost;
    if (ready.includes(entry)) ready.splice(ready.indexOf(entry), 1);
    orphans.push(...entry.inFlight.keys());
    orphans.sort((a, b) => a - b);
    entry.inFlight.clear();
    ready.forEach(feed);
    report();
    askTurn();
  };
  // A worker that holds combinations and has gone silent is dropped.
  watch = setInterval(() => {
    const limit = Math.max(ledger.stallFloor ?? STALL_FLOOR, STALL_FACTOR * slowest);
    const now = performance.now();
    for (const entry of ready.slice())
      if (entry.inFlight.size > 0 && now - entry.heard > limit) dropFromPool(entry);
  }, STALL_CHECK_INTERVAL);
  askTurn();
  const outcome = () => ({ workers: answering.size, stopped: lost, kernels: core.kernelsName(module) });
  const stop = () => clearInterval(watch);
  // The page's Stop: nothing more is handed out or merged, and done
  // resolves at once; answers still on their way are for a conversion gone.
  let aborted = false;
  const abort = () => {
    if (finished) return;
    finished = true;
    aborted = true;
    stop();
    resolveDone();
  };
  return { conversion, receive, lose, turn, done, outcome, stop, abort, aborted: () => aborted };
}

// A stop that comes while a conversion is still getting ready (the module
// loading) ends it as soon as its search is set up.
let converting = false;
let stopAsked = false;
const oneAtATime = core.createQueue();

function convert(rgb, fixed) {
  return oneAtATime(() => convertOne(rgb, fixed));
}

async function convertOne(rgb, fixed) {
  converting = true;
  stopAsked = false;
  try {
    await convertPicture(rgb, fixed);
  } finally {
    converting = false;
    stopAsked = false;
  }
}

function stopConversion() {
  if (search) search.abort();
  else if (converting) stopAsked = true;
}

async function convertPicture(rgb, fixed) {
  const module = await modulePromise;
  const compiled = await compiledPromise;
  const refused = core.loadPicture(module, rgb);
  if (refused) {
    postMessage({ type: MESSAGE.FAILED, reason: refused });
    return;
  }
  lineSink = lines.gather;
  let result;
  let outcome;
  try {
    const conversion = ++conversions;
    // The search workers prepare their copies of the picture while this one
    // prepares its own, rather than after it. Their answers are taken once
    // this task has made the search below.
    preparePool(compiled, rgb, conversion);
    if (!module._tessera_start(...core.startColours(fixed))) {
      lines.flush();
      postMessage({ type: MESSAGE.FAILED, reason: core.OUT_OF_MEMORY });
      return;
    }
    search = ledgerSearch(module, conversion, pool.length);
    if (stopAsked) search.abort();
    await search.done;
    if (search.aborted()) {
      lines.flush();
      postMessage({ type: MESSAGE.STOPPED });
      return;
    }
    outcome = search.outcome();
    result = core.finishConversion(module);
  } catch (error) {
    fatal(error);
    return;
  } finally {
    search?.stop();
    search = null;
    lineSink = () => {};
    lines.flush();
  }
  const { screenFile, preview, colours } = result;
  postMessage({ type: MESSAGE.DONE, screenFile, preview, colours, ...outcome }, [screenFile.buffer, preview.buffer]);
}

// A sequence with one set of colours is searched as a picture is: its
// ledger in this worker's module, each combination measured over every
// frame by the search workers, each of which holds every frame (in the
// compact form) for as long as the search lasts; the frames are then drawn
// here, one task each, so that Stop is heard between them. With colours
// that change at scene cuts the search workers make each frame's first pass
// (the bulk of the work), one frame each at a time, and the rest of the
// search runs here, within one call of this worker's module, which a Stop
// cannot reach (the page ends this worker instead).
const SEQUENCE_TALLY_INTERVAL = 50;
// What the search workers may hold of a sequence together, and what a frame
// takes in one (its compact strips, its picture and its memos).
const SEQUENCE_WORKERS_BUDGET = 512 * 2 ** 20;
const SEQUENCE_WORKER_FRAME_BYTES = 600 * 2 ** 10;
let sequenceTick = () => {};
let sequenceShown = false;

// The lines and the tally as the module ticks, at most every interval.
function tellSequence(module) {
  let told = -Infinity;
  return (last = false) => {
    const now = performance.now();
    if (!last && now - told < SEQUENCE_TALLY_INTERVAL) return;
    told = now;
    for (const line of core.sequenceLines(module)) lines.gather(line);
    lines.flush();
    postMessage(core.sequenceTally(module));
  };
}

function postSequenceDone(module, count, workers, stopped = 0) {
  const { screenFiles, delta, summary } = core.sequenceResult(module, count);
  sequenceShown = true;
  postMessage(
    {
      type: MESSAGE.SEQUENCE_DONE,
      screenFiles,
      delta,
      summary,
      threads: false,
      count: workers,
      stopped,
      kernels: core.kernelsName(module),
    },
    [delta.buffer, ...screenFiles.map((file) => file.buffer)],
  );
}

async function convertSequence(frames, choices) {
  converting = true;
  stopAsked = false;
  try {
    await searchSequence(frames, choices);
  } finally {
    sequenceTick = () => {};
    converting = false;
    stopAsked = false;
  }
}

// The frames taken into this worker's module, its ticks told to the page:
// the teller, or null once the page has been told why not.
function openSequenceHere(module, frames) {
  sequenceShown = false;
  const refused = core.openSequence(module, frames, 1);
  if (refused) {
    postMessage({ type: MESSAGE.FAILED, reason: refused });
    return null;
  }
  const tell = tellSequence(module);
  sequenceTick = () => tell();
  return tell;
}

// The ledger the search workers work through for these choices, opened in
// this worker's module: the shared search's combinations, or the scene
// cuts' frames; null for choices out of range.
function sequenceLedgerFor(module, frames, choices) {
  if (core.sequenceSplits(choices)) {
    if (!core.startSplit(module, choices)) return null;
    const count = frames.length;
    let told = -Infinity;
    return core.passLedger(module, count, choices.fixed, (done, last) => {
      const now = performance.now();
      if (!last && now - told < SEQUENCE_TALLY_INTERVAL) return;
      told = now;
      postMessage({ type: MESSAGE.SEQUENCE_TALLY, phase: 'passing', done, count });
    });
  }
  const [bck, brd, aux] = core.startColours(choices.fixed);
  if (!module._tessera_sequence_ledger_start(bck, brd, aux, choices.compare ? 1 : 0, choices.steady ?? -1)) return null;
  return core.sequenceLedger(module);
}

async function searchSequence(frames, choices) {
  const module = await modulePromise;
  const compiled = await compiledPromise;
  const tell = openSequenceHere(module, frames);
  if (!tell) return;
  const ledger = sequenceLedgerFor(module, frames, choices);
  if (!ledger) {
    postMessage({ type: MESSAGE.FAILED, reason: 'the choices are out of range' });
    return;
  }
  const conversion = ++conversions;
  const wanted = Math.min(pool.length, Math.floor(SEQUENCE_WORKERS_BUDGET / (frames.length * SEQUENCE_WORKER_FRAME_BYTES)));
  const workers = pool.slice(0, wanted);
  for (const entry of workers) {
    entry.inFlight.clear();
    sendPrepare(entry, { conversion, frames, compiled });
  }
  let outcome;
  let aborted = false;
  try {
    search = ledgerSearch(module, conversion, wanted, ledger);
    if (stopAsked) search.abort();
    await search.done;
    aborted = search.aborted();
    outcome = search.outcome();
  } finally {
    search?.stop();
    search = null;
    // The workers let go of the frames, which a picture's search does not need.
    for (const entry of workers) if (pool.includes(entry) && entry.connected) entry.port.postMessage({ type: MESSAGE.RELEASE });
  }
  if (aborted || stopAsked) {
    lines.flush();
    postMessage({ type: MESSAGE.STOPPED });
    return;
  }
  tell(true);
  if (core.sequenceSplits(choices)) {
    if (!module._tessera_sequence_split_finish()) {
      postMessage({ type: MESSAGE.FAILED, reason: core.OUT_OF_MEMORY });
      return;
    }
    if (choices.priceOnly) {
      tell(true);
      postSequenceDone(module, frames.length, outcome.workers, outcome.stopped);
      return;
    }
  } else {
    module._tessera_sequence_ledger_finish();
  }
  for (let k = 0; k < frames.length; ++k) {
    // A task of its own for each frame: a Stop is taken between them.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (stopAsked) {
      lines.flush();
      postMessage({ type: MESSAGE.STOPPED });
      return;
    }
    if (!module._tessera_sequence_draw(k)) {
      postMessage({ type: MESSAGE.FAILED, reason: core.OUT_OF_MEMORY });
      return;
    }
  }
  module._tessera_sequence_close();
  tell(true);
  postSequenceDone(module, frames.length, outcome.workers, outcome.stopped);
}

async function frameView({ id, frame, scale, border }) {
  const module = await modulePromise;
  const drawn = sequenceShown ? core.sequenceView(module, frame, scale, border) : null;
  if (!drawn) {
    postMessage({ type: MESSAGE.ANSWER, id, error: 'the frame could not be drawn' });
    return;
  }
  postMessage({ type: MESSAGE.ANSWER, id, ...drawn }, [drawn.rgb.buffer]);
}

async function framePreview({ id, frame }) {
  const module = await modulePromise;
  const drawn = sequenceShown ? core.sequencePreview(module, frame) : null;
  if (!drawn) {
    postMessage({ type: MESSAGE.ANSWER, id, error: 'the frame could not be drawn' });
    return;
  }
  postMessage({ type: MESSAGE.ANSWER, id, ...drawn }, [drawn.rgb.buffer]);
}

// The page's pictures: a decoded picture kept in the module for every fit
// of it, each fit answered with the converter's input it gives, and the
// result drawn as tessera-view draws it. Each answer carries the request's id.
async function takeSource({ id, rgba, width, height }) {
  const module = await modulePromise;
  const at = module._tessera_source(width, height);
  if (at === 0) {
    postMessage({ type: MESSAGE.ANSWER, id, error: 'the picture is too large for the memory the page may use' });
    return;
  }
  core.heap(module).set(rgba, at);
  postMessage({ type: MESSAGE.ANSWER, id });
}

async function fit({ id, mode, region, bars, adjust }) {
  const module = await modulePromise;
  strikePlanted('coordinator-fit');
  const fitted = module._tessera_fit(
    mode === 'inside' ? 1 : 0,
    region.left,
    region.top,
    region.right,
    region.bottom,
    bars[0],
    bars[1],
    bars[2],
    adjust.brightness,
    adjust.contrast,
    adjust.saturation,
    adjust.gamma,
  );
  if (!fitted) {
    postMessage({ type: MESSAGE.ANSWER, id, error: 'the picture could not be fitted' });
    return;
  }
  const rgb = core.copyOut(module, module._tessera_input(), module._tessera_picture_bytes());
  postMessage({ type: MESSAGE.ANSWER, id, rgb }, [rgb.buffer]);
}

async function view({ id, scale, border }) {
  const module = await modulePromise;
  const drawn = core.renderView(module, scale, border);
  if (!drawn) {
    postMessage({ type: MESSAGE.ANSWER, id, error: 'the screen picture could not be drawn' });
    return;
  }
  postMessage({ type: MESSAGE.ANSWER, id, ...drawn }, [drawn.rgb.buffer]);
}

// A request that fails is answered with the reason, and the page is told
// that this worker is spent.
function answering(handler, message) {
  handler(message).catch((error) => {
    postMessage({ type: MESSAGE.ANSWER, id: message.id, error: `the converter failed: ${error.message ?? error}` });
    fatal(error);
  });
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === MESSAGE.SOURCE) answering(takeSource, message);
  else if (message.type === MESSAGE.FIT) answering(fit, message);
  else if (message.type === MESSAGE.VIEW) answering(view, message);
  else if (message.type === MESSAGE.PLANT) planted = message.fault;
  else if (message.type === MESSAGE.STOP) stopConversion();
  else if (message.type === MESSAGE.SEARCH_WORKER) joinPool(message.id, message.port);
  else if (message.type === MESSAGE.SEARCH_WORKER_LOST) {
    const entry = pool.find((candidate) => candidate.id === message.id);
    if (entry) dropFromPool(entry);
  } else if (message.type === MESSAGE.CONVERT) convert(message.rgb, message.fixed).catch(fatal);
  else if (message.type === MESSAGE.SEQUENCE) oneAtATime(() => convertSequence(message.frames, message.choices)).catch(fatal);
  else if (message.type === MESSAGE.FRAME_VIEW) answering(frameView, message);
  else if (message.type === MESSAGE.FRAME_PREVIEW) answering(framePreview, message);
};

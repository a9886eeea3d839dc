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
// Messages in: { type: 'search-worker', id, port } for each search worker,
// { type: 'search-worker-lost', id } for one that stopped, and
// { type: 'convert', rgb, workers } with the PICTURE_BYTES bytes of the
// picture and the number of search workers asked for (0: this worker alone).
// Messages out: 'ready' once the module has loaded; 'line' for each progress
// line as the converter makes it; { type: 'tally', settled, count } as
// combinations are settled; then 'done' with the results, or 'failed' with a
// reason.

importScripts('tessera_web.js', 'instance.js');

// Combinations sent to a search worker and not yet answered: one to work on
// and one waiting, so that it never idles while an answer and the next
// combination are on their way. More would only weaken the bounds, which are
// those known when a combination is sent.
const IN_FLIGHT = 2;
// The page is told how far the search has come at most this often, in
// milliseconds: it draws no faster, and each message costs its thread time.
const TALLY_INTERVAL = 20;

let lineSink = () => {};

const compiledPromise = fetch('tessera_web.wasm')
  .then((response) => {
    if (!response.ok) throw new Error(`tessera_web.wasm: HTTP ${response.status}`);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));
const modulePromise = compiledPromise.then((compiled) =>
  instantiateConverter(compiled, { onProgressLine: (line) => lineSink(line) }),
);

modulePromise.then(
  () => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'failed', reason: `the converter did not load: ${error}` }),
);

// The search workers, kept until the page closes, so that only the first
// conversion pays for their start-up. Each is { id, port, given, inFlight }:
// whether it has been sent the compiled module, and the combinations it
// holds. One that stops or fails is dropped, and its share falls to the
// others.
const pool = [];
// The conversion under way, which the workers' messages are for.
let search = null;
let conversions = 0;

function dropFromPool(entry) {
  const at = pool.indexOf(entry);
  if (at < 0) return;
  entry.port.close();
  pool.splice(at, 1);
  search?.lose(entry);
}

function joinPool(id, port) {
  const entry = { id, port, given: false, inFlight: new Set() };
  port.onmessageerror = () => dropFromPool(entry);
  port.onmessage = (event) => {
    if (event.data.type === 'failed') dropFromPool(entry);
    else if (search && event.data.conversion === search.conversion) search.receive(entry, event.data);
  };
  pool.push(entry);
}

// Sends every worker of the pool the picture, the compiled module the first
// time with it.
function preparePool(compiled, rgb, conversion) {
  for (const entry of pool) {
    entry.inFlight.clear();
    entry.port.postMessage({ type: 'prepare', conversion, compiled: entry.given ? undefined : compiled, rgb });
    entry.given = true;
  }
}

// This worker's own turns at the search come as tasks of their own, so that
// the workers' messages are taken between them.
const turns = new MessageChannel();
turns.port1.onmessage = () => search?.turn();

// Settles every combination of the ledger in the module, on the search
// workers that are ready and, while fewer than wanted are, on this worker's
// own instance too. done resolves once the winner is final.
function ledgerSearch(module, conversion, wanted) {
  const count = module._tessera_combination_count();
  let settled = 0;
  let finished = false;
  let resolveDone;
  const done = new Promise((resolve) => {
    resolveDone = resolve;
  });
  let tallied = -Infinity;
  const report = () => {
    if (finished) return;
    finished = module._tessera_done() === 1;
    const now = performance.now();
    if (finished || now - tallied >= TALLY_INTERVAL) {
      postMessage({ type: 'tally', settled, count });
      tallied = now;
    }
    if (finished) resolveDone();
  };
  const ready = [];
  let sent = 0;
  let answered = 0;
  // Claimed combinations held back until their swap partner is in, keyed by
  // the partner, and those released since, to go out before any new claim.
  const heldFor = new Map();
  const released = [];
  // Combinations of a worker that stopped, to go out again before anything.
  const orphans = [];
  // The next combination to measure, settling on the way those that the
  // ledger lets go unevaluated; -1 when there is none to send now. Until the
  // first total is in, nothing bounds a combination, and one measured
  // without a bound costs many times the work of one with: so the first
  // goes out alone.
  const next = () => {
    if (orphans.length > 0) return orphans.shift();
    if (answered === 0 && sent > 0) return -1;
    for (;;) {
      let index = released.shift();
      if (index === undefined) {
        index = module._tessera_claim();
        if (index < 0) return -1;
        // Measuring it now might be work that its partner's result spares.
        if (module._tessera_partner_pending(index)) {
          heldFor.set(module._tessera_swap_partner(index), index);
          continue;
        }
      }
      if (!module._tessera_may_skip(index)) {
        ++sent;
        return index;
      }
      module._tessera_skip(index);
      ++settled;
    }
  };
  const settle = (index, total, ties) => {
    module._tessera_record(index, total, ties);
    ++settled;
    if (heldFor.has(index)) {
      released.push(heldFor.get(index));
      heldFor.delete(index);
    }
    ++answered;
  };
  // Sends combinations until the worker has IN_FLIGHT.
  const feed = (entry) => {
    while (entry.inFlight.size < IN_FLIGHT) {
      const index = next();
      if (index < 0) return;
      entry.port.postMessage({
        type: 'combination',
        conversion,
        index,
        bck: module._tessera_bck_of(index),
        brd: module._tessera_brd_of(index),
        aux: module._tessera_aux_of(index),
        bound: module._tessera_bound(index),
      });
      entry.inFlight.add(index);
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
    const bound = module._tessera_bound(index);
    const total = module._tessera_lead_total(index, bound);
    settle(index, total, module._tessera_lead_ties());
    ready.forEach(feed);
    report();
    askTurn();
  };
  const receive = (entry, message) => {
    if (finished) return;
    if (message.type === 'prepared') {
      ready.push(entry);
      feed(entry);
    } else if (message.type === 'total' && entry.inFlight.delete(message.index)) {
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
    if (ready.includes(entry)) ready.splice(ready.indexOf(entry), 1);
    orphans.push(...entry.inFlight);
    orphans.sort((a, b) => a - b);
    entry.inFlight.clear();
    ready.forEach(feed);
    report();
    askTurn();
  };
  askTurn();
  return { conversion, receive, lose, turn, done };
}

function copyOut(module, pointer, length) {
  return module.HEAPU8.slice(pointer, pointer + length);
}

async function convert(rgb, workerCount) {
  const module = await modulePromise;
  const compiled = await compiledPromise;
  const pictureBytes = module._tessera_picture_bytes();
  if (rgb.length !== pictureBytes) {
    postMessage({ type: 'failed', reason: `the picture has ${rgb.length} bytes, not ${pictureBytes}` });
    return;
  }
  module.HEAPU8.set(rgb, module._tessera_input());
  lineSink = (line) => postMessage({ type: 'line', line });
  let colours;
  try {
    if (!module._tessera_start()) {
      postMessage({ type: 'failed', reason: 'the converter ran out of memory' });
      return;
    }
    const conversion = ++conversions;
    search = ledgerSearch(module, conversion, pool.length);
    preparePool(compiled, rgb, conversion);
    await search.done;
    colours = {
      bck: module._tessera_winner_bck(),
      brd: module._tessera_winner_brd(),
      aux: module._tessera_winner_aux(),
    };
    module._tessera_finish();
  } catch (error) {
    postMessage({ type: 'failed', reason: error.message });
    return;
  } finally {
    search = null;
    lineSink = () => {};
  }
  const screenFile = copyOut(module, module._tessera_screen_file(), module._tessera_screen_file_bytes());
  const preview = copyOut(module, module._tessera_preview(), pictureBytes);
  postMessage({ type: 'done', screenFile, preview, colours, workers: workerCount }, [
    screenFile.buffer,
    preview.buffer,
  ]);
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'search-worker') joinPool(message.id, message.port);
  else if (message.type === 'search-worker-lost') {
    const entry = pool.find((candidate) => candidate.id === message.id);
    if (entry) dropFromPool(entry);
  } else if (message.type === 'convert') convert(message.rgb, message.workers);
};

// Runs the conversion off the page's thread. This worker compiles the
// converter once and keeps an instance of its own, which owns the colour
// search's ledger; for each conversion it starts search workers
// (search_worker.js) on that compiled module, hands them combinations with
// their bounds, merges their totals in order, and then draws and dithers the
// winner itself. Nothing is shared but by message, so the page needs no
// cross-origin isolation and any static server will do.
//
// Messages in: { type: 'convert', rgb, workers } with the PICTURE_BYTES bytes
// of the picture and the number of search workers. Messages out: 'ready'
// once the module has loaded; 'line' for each progress line as the converter
// makes it; { type: 'tally', settled, count } as combinations are settled;
// then 'done' with the results, or 'failed' with a reason.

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

// The search workers' script: the converter's, instance.js and
// search_worker.js in one blob, fetched once, so that starting a worker asks
// the server for nothing and waits on no request.
const searchScriptPromise = Promise.all(
  ['tessera_web.js', 'instance.js', 'search_worker.js'].map(async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    return response.text();
  }),
).then((scripts) => URL.createObjectURL(new Blob([scripts.join('\n;\n')], { type: 'text/javascript' })));

Promise.all([modulePromise, searchScriptPromise]).then(
  () => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'failed', reason: `the converter did not load: ${error}` }),
);

// Resolves to the worker once it has its instance and the picture prepared,
// or to null if it cannot start: the others then do its share.
function startSearchWorker(worker, compiled, rgb) {
  return new Promise((resolve) => {
    const giveUp = () => {
      worker.terminate();
      resolve(null);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      giveUp();
    };
    worker.onmessage = (event) => {
      if (event.data.type === 'prepared') resolve(worker);
      else giveUp();
    };
    worker.postMessage({ type: 'prepare', compiled, rgb });
  });
}

// Settles every combination of the ledger in the module, on search workers
// that join as they become ready. done resolves once the winner is final.
function ledgerSearch(module) {
  const count = module._tessera_combination_count();
  let settled = 0;
  let finished = false;
  let resolveDone;
  let rejectDone;
  const done = new Promise((resolve, reject) => {
    resolveDone = resolve;
    rejectDone = reject;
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
  const joined = [];
  let sent = 0;
  let answered = 0;
  // Claimed combinations held back until their swap partner is in, keyed by
  // the partner, and those released since, to go out before any new claim.
  const heldFor = new Map();
  const released = [];
  // The next combination to measure, settling on the way those that the
  // ledger lets go unevaluated; -1 when there is none to send now.
  const next = () => {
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
      if (!module._tessera_may_skip(index)) return index;
      module._tessera_skip(index);
      ++settled;
    }
  };
  // Sends combinations until the worker has IN_FLIGHT. Until the first total
  // is in, nothing bounds a combination, and one measured without a bound
  // costs many times the work of one with: so the first goes out alone.
  const feed = (worker) => {
    while (worker.inFlight < IN_FLIGHT && (answered > 0 || sent === 0)) {
      const index = next();
      if (index < 0) return;
      worker.postMessage({
        type: 'combination',
        index,
        bck: module._tessera_bck_of(index),
        brd: module._tessera_brd_of(index),
        aux: module._tessera_aux_of(index),
        bound: module._tessera_bound(index),
      });
      ++worker.inFlight;
      ++sent;
    }
  };
  const join = (worker) => {
    if (finished) return;
    worker.inFlight = 0;
    joined.push(worker);
    worker.onmessage = (event) => {
      const { index, total, ties } = event.data;
      module._tessera_record(index, total, ties);
      ++settled;
      --worker.inFlight;
      if (heldFor.has(index)) {
        released.push(heldFor.get(index));
        heldFor.delete(index);
      }
      // The first total lets every worker that joined meanwhile begin.
      if (++answered === 1) joined.forEach(feed);
      else feed(worker);
      report();
    };
    worker.onerror = (event) => {
      event.preventDefault();
      finished = true;
      rejectDone(new Error(`a search worker stopped: ${event.message || 'unknown error'}`));
    };
    feed(worker);
    report();
  };
  return { join, done };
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
  const searchScript = await searchScriptPromise;
  const workers = Array.from({ length: workerCount }, () => new Worker(searchScript));
  const starting = workers.map((worker) => startSearchWorker(worker, compiled, rgb));
  const stopWorkers = () => workers.forEach((worker) => worker.terminate());
  // The search begins with the first worker ready, the others joining as
  // they come, so that their start-up overlaps the work.
  const first = await Promise.any(
    starting.map((ready) => ready.then((worker) => worker ?? Promise.reject(new Error('no worker')))),
  ).catch(() => null);
  if (first === null) {
    stopWorkers();
    postMessage({ type: 'failed', reason: 'no search worker could start' });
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
    const search = ledgerSearch(module);
    for (const ready of starting) ready.then((worker) => worker && search.join(worker));
    await search.done;
    // Their memory goes before the dithering, which needs none of it.
    stopWorkers();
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
    stopWorkers();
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
  if (event.data.type === 'convert') convert(event.data.rgb, event.data.workers);
};

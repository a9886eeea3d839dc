// One of the search's workers: with an instance of its own of the converter,
// kept from one conversion to the next, it prepares each picture it is sent
// and measures the totals of the combinations the coordinator (coordinator.js)
// hands it, one message each, answering each in turn. The page starts it
// (search_worker_pool.js) as one script with tessera_web.js, protocol.js and
// conversion_core.js before it, and sends it CONNECT with the port of its
// channel to the coordinator, over which everything else goes: its messages
// are those of protocol.js. It says CONNECTED once it holds its end, before
// which the coordinator sends it nothing. Any failure, a trap inside the
// module among them, is reported as FAILED, so that the coordinator hands
// this worker's combinations to others.
//
// For the tests alone, the connect message may carry fault: 'trap' or
// 'silent', and this worker then fails after FAULT_AFTER combinations, by a
// trap or by ending without a word.

const MESSAGE = TesseraProtocol;

const FAULT_AFTER = 3;
let fault = null;
let taken = 0;

let coordinator = null;

let modulePromise = null;
// Each prepare waits for the one before: a worker slow to start may be sent
// the next conversion's picture while it still loads the first.
let preparing = Promise.resolve();
// The exact totals this worker has measured in this conversion, by index.
// Any of them bounds a LATER combination as well as those the coordinator
// knew of when it sent it, and a combination that waited in the queue is
// given the tighter; an earlier one it may be handed again (from a worker
// that stopped) must not be bounded by them.
let measured = [];

function ownBound(index) {
  let bound = Infinity;
  for (const [other, total] of measured) if (other < index && total < bound) bound = total;
  return bound;
}

// The module's code starts in the engine's quick first tier and is made fast
// only once it has run for a while: a few combinations measured on a
// made-up picture as the page loads bring that about before the first
// conversion, rather than during it. Their totals are not kept.
const WARM_COMBINATIONS = 6;
let preparedAny = false;

async function warm({ compiled }) {
  let module;
  try {
    modulePromise ??= TesseraConversionCore.instantiateConverter(compiled);
    module = await modulePromise;
  } catch {
    return; // the first prepare says so
  }
  if (preparedAny) return;
  const picture = module.HEAPU8.subarray(module._tessera_input(), module._tessera_input() + module._tessera_picture_bytes());
  for (let i = 0; i < picture.length; ++i) picture[i] = (i * 37) % 251;
  if (!module._tessera_worker_prepare()) return;
  for (let i = 0; i < WARM_COMBINATIONS; ++i) module._tessera_total(i % 16, (i * 3) % 8, (i * 5 + 1) % 16, Infinity);
}

async function prepare({ conversion, compiled, rgb, frames }) {
  preparedAny = true;
  let module;
  try {
    modulePromise ??= TesseraConversionCore.instantiateConverter(compiled);
    module = await modulePromise;
  } catch (error) {
    fail(conversion, `the converter did not load: ${error}`);
    return;
  }
  measured = [];
  if (frames) {
    // A sequence: every frame, in the compact form, to measure each
    // combination over all of them.
    const refused = TesseraConversionCore.openSequence(module, frames, 1, { compact: true });
    if (refused === null) coordinator.postMessage({ type: MESSAGE.PREPARED, conversion });
    else fail(conversion, `a search worker cannot hold the sequence: ${refused}`);
    return;
  }
  module.HEAPU8.set(rgb, module._tessera_input());
  if (module._tessera_worker_prepare()) coordinator.postMessage({ type: MESSAGE.PREPARED, conversion });
  else fail(conversion, 'a search worker ran out of memory');
}

let failed = false;

function fail(conversion, reason) {
  if (failed) return;
  failed = true;
  coordinator?.postMessage({ type: MESSAGE.FAILED, conversion, reason });
  close();
}

// A planted fault, where the tests asked for one.
function plantedFault() {
  if (fault === null || ++taken <= FAULT_AFTER) return false;
  if (fault === 'trap') throw new WebAssembly.RuntimeError('unreachable (a fault planted by the tests)');
  close();
  return true;
}

async function take(event) {
  const message = event.data;
  if (failed) return;
  try {
    if (message.type === MESSAGE.PREPARE) {
      preparing = preparing.then(() => prepare(message));
      await preparing;
    } else if (message.type === MESSAGE.RELEASE) {
      // The frames of a sequence searched, let go.
      const module = await modulePromise;
      module._tessera_sequence_open(0, 1, 1);
    } else if (message.type === MESSAGE.WARM) {
      preparing = preparing.then(() => warm(message));
      await preparing;
    } else if (message.type === MESSAGE.COMBINATION) {
      const module = await modulePromise;
      if (plantedFault()) return;
      const { conversion, index, bck, brd, aux, bound } = message;
      if (message.pass) {
        // A frame's first pass of the scene cuts' search.
        const column = TesseraConversionCore.passFrame(module, index, message.pass);
        if (!column) {
          fail(conversion, 'a search worker ran out of memory');
          return;
        }
        coordinator.postMessage({ type: MESSAGE.TOTAL, conversion, index, total: column, ties: 0 }, [
          column.values.buffer,
          column.exact.buffer,
        ]);
        return;
      }
      if (Array.isArray(bound)) {
        // A sequence's sum, as [high, low].
        const { total, ties } = TesseraConversionCore.measureSequence(module, { bck, brd, aux }, bound);
        coordinator.postMessage({ type: MESSAGE.TOTAL, conversion, index, total, ties: ties ? 1 : 0 });
        return;
      }
      const total = module._tessera_total(bck, brd, aux, Math.min(bound, ownBound(index)));
      if (Number.isFinite(total)) measured.push([index, total]);
      coordinator.postMessage({ type: MESSAGE.TOTAL, conversion, index, total, ties: module._tessera_brd_aux_ties() });
    }
  } catch (error) {
    fail(message.conversion, `a search worker failed: ${error}`);
  }
}

// Whatever else goes wrong in this worker ends it with the same report.
addEventListener('unhandledrejection', (event) => {
  event.preventDefault();
  fail(undefined, `a search worker failed: ${event.reason}`);
});

onmessage = (event) => {
  if (event.data.type !== MESSAGE.CONNECT || coordinator !== null) return;
  [coordinator] = event.ports;
  fault = event.data.fault ?? null;
  coordinator.onmessage = take;
  // A message that cannot be read (a compiled module the browser would not
  // pass on) would leave this worker waiting for what never comes.
  coordinator.onmessageerror = () => fail(undefined, 'a message from the coordinator could not be read');
  coordinator.postMessage({ type: MESSAGE.CONNECTED });
};

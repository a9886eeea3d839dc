// One of the search's workers: with an instance of its own of the converter,
// it measures the totals of the combinations the coordinator (worker.js)
// hands it, one message each, and answers each in turn. The coordinator
// starts it as one script with tessera_web.js and instance.js before it.
// Messages in: { type: 'prepare', compiled, rgb }, then { type: 'combination',
// index, bck, brd, aux, bound }. Messages out: 'prepared' or 'failed' with a
// reason, then { type: 'total', index, total, ties } for each combination.

let module = null;
// The lowest exact total this worker has measured in this conversion. Its
// combinations come in the search's order, so each one it measured comes
// before the one at hand, and bounds it as well as those the coordinator
// knew of: a combination that waited in the queue is given the tighter.
let ownBest = Infinity;

async function prepare(compiled, rgb) {
  try {
    module = await instantiateConverter(compiled);
  } catch (error) {
    postMessage({ type: 'failed', reason: `the converter did not load: ${error}` });
    return;
  }
  module.HEAPU8.set(rgb, module._tessera_input());
  ownBest = Infinity;
  if (module._tessera_worker_prepare()) postMessage({ type: 'prepared' });
  else postMessage({ type: 'failed', reason: 'a search worker ran out of memory' });
}

onmessage = (event) => {
  const message = event.data;
  if (message.type === 'prepare') {
    prepare(message.compiled, message.rgb);
  } else if (message.type === 'combination') {
    const { index, bck, brd, aux, bound } = message;
    const total = module._tessera_total(bck, brd, aux, Math.min(bound, ownBest));
    ownBest = Math.min(ownBest, total);
    postMessage({ type: 'total', index, total, ties: module._tessera_brd_aux_ties() });
  }
};

// The converter as the page sees it: the coordinating worker (worker.js) and
// the search workers joined to it, started when the page loads so that the
// first conversion does not wait for them. A fatal error in the coordinator
// (a trap in its module, an exception in a handler, the worker itself
// failing) ends it and its search workers and starts fresh ones: the page
// stays usable, and the requests that were waiting are refused with the
// reason. A coordinator that fails before it is even ready is not started
// again, since its successor would fail the same way.

import { startSearchWorkers } from './search_workers.js';

// messages: called with every message of the coordinator but its answers
// and its fatal errors. restarted(reason): a new coordinator is on its way
// (its 'ready' message follows). dead(reason): the converter cannot run.
// faults, for the tests alone: { coordinator, search } planted in the first
// coordinator and the first search worker only; plainSimd, for them too: the
// module without relaxed SIMD whatever the browser has.
export function createConverter({ workerCount, faults = {}, plainSimd = false, messages, restarted, dead }) {
  let coordinator = null;
  let searchWorkers = null; // a promise of the map of them by id
  let ready = false;
  const answers = new Map();
  let requests = 0;
  let generation = 0;

  function refuseWaiting(reason) {
    for (const waiting of answers.values()) waiting.reject(new Error(reason));
    answers.clear();
  }

  async function endSearchWorkers() {
    const started = await searchWorkers;
    for (const searchWorker of started?.values() ?? []) searchWorker.terminate();
  }

  function fail(from, reason) {
    if (from !== generation) return; // an echo of one already replaced
    coordinator.terminate();
    endSearchWorkers();
    refuseWaiting(`the converter stopped (${reason})`);
    if (!ready) {
      dead(reason);
      return;
    }
    start();
    restarted(reason);
  }

  function start() {
    const own = ++generation;
    ready = false;
    coordinator = new Worker(plainSimd ? 'worker.js?simd=plain' : 'worker.js');
    coordinator.onmessage = (event) => {
      if (own !== generation) return;
      const message = event.data;
      if (message.type === 'answer') {
        const waiting = answers.get(message.id);
        answers.delete(message.id);
        if (message.error) waiting?.reject(new Error(message.error));
        else waiting?.resolve(message);
      } else if (message.type === 'fatal') {
        fail(own, message.reason);
      } else {
        if (message.type === 'ready') ready = true;
        messages(message);
      }
    };
    coordinator.onerror = (event) => {
      event.preventDefault();
      fail(own, event.message || 'its script did not load');
    };
    coordinator.onmessageerror = () => fail(own, 'a message from it could not be read');
    const first = own === 1;
    if (first && faults.coordinator) coordinator.postMessage({ type: 'plant', fault: faults.coordinator });
    searchWorkers = startSearchWorkers(workerCount, coordinator, first ? faults.search : null);
  }

  start();

  return {
    // A request that the coordinator answers by id (fitting, drawing).
    ask(message, transfer = []) {
      const id = ++requests;
      return new Promise((resolve, reject) => {
        answers.set(id, { resolve, reject });
        coordinator.postMessage({ ...message, id }, transfer);
      });
    },
    post(message) {
      coordinator.postMessage(message);
    },
    // Resolves once the search workers of the coordinator now running are
    // handed over to it.
    searchWorkersReady() {
      return searchWorkers;
    },
    async endSearchWorker(id) {
      (await searchWorkers)?.get(id)?.terminate();
    },
  };
}

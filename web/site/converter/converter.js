// The converter as the page sees it: the coordinating worker (coordinator.js) and
// the search workers joined to it, started when the page loads so that the
// first conversion does not wait for them. A fatal error in the coordinator
// (a trap in its module, an exception in a handler, the worker itself
// failing) ends it and its search workers and starts fresh ones: the page
// stays usable, and the requests that were waiting are refused with the
// reason. A coordinator that fails before it is even ready is not started
// again, since its successor would fail the same way.
//
// A page that is cross-origin isolated may share memory with its workers:
// there the search runs on threads of the module built with them
// (thread_conversion.js), as many as there would be search workers, and none is
// started; the coordinator still fits the pictures. Its build is the one the
// coordinator chose for the browser, relaxed or not, so it starts once the
// coordinator is ready. Should it not load, the search workers start after
// all.

import { startSearchWorkers } from './search_worker_pool.js';
import { createThreadSearch } from './thread_conversion.js';
import './protocol.js';
import './conversion_core.js';

const MESSAGE = globalThis.TesseraProtocol;
const core = globalThis.TesseraConversionCore;

// messages: called with every message of the coordinator but its answers
// and its fatal errors. restarted(reason): a new coordinator is on its way
// (its 'ready' message follows). dead(reason): the converter cannot run.
// faults, for the tests alone: { coordinator, search } planted in the first
// coordinator and the first search worker only; plainSimd, for them too: the
// module without relaxed SIMD whatever the browser has; noThreads, for them
// too: search workers even where the page is isolated.
export function createConverter({ workerCount, faults = {}, plainSimd = false, noThreads = false, messages, restarted, dead }) {
  const threads = !noThreads && self.crossOriginIsolated === true ? Math.max(1, workerCount) : 0;
  let coordinator = null;
  let searchWorkers = null; // a promise of the map of them by id
  let ready = false;
  const answers = new Map();
  let requests = 0;
  let generation = 0;
  let threadSearch = null; // the search on threads, while the page has it
  let viewsFrom = null; // the search on threads, when it made the result shown
  let framesFrom = null; // the search on threads, when it made the sequence shown
  let sequenceOnCoordinator = false; // a sequence runs within one call of the coordinator's module

  function refuseWaiting(reason) {
    for (const waiting of answers.values()) waiting.reject(new Error(reason));
    answers.clear();
  }

  async function endSearchWorkers() {
    const started = await searchWorkers;
    for (const searchWorker of started?.values() ?? []) searchWorker.terminate();
  }

  function endThreadSearch() {
    threadSearch?.end();
    threadSearch = null;
    viewsFrom = null;
    framesFrom = null;
  }

  function fail(from, reason) {
    if (from !== generation) return; // an echo of one already replaced
    coordinator.terminate();
    endSearchWorkers();
    endThreadSearch();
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
    coordinator = new Worker(new URL(plainSimd ? './coordinator.js?simd=plain' : './coordinator.js', import.meta.url));
    coordinator.onmessage = (event) => {
      if (own !== generation) return;
      const message = event.data;
      if (message.type === MESSAGE.ANSWER) {
        const waiting = answers.get(message.id);
        answers.delete(message.id);
        if (message.error) waiting?.reject(new Error(message.error));
        else waiting?.resolve(message);
      } else if (message.type === MESSAGE.FATAL) {
        fail(own, message.reason);
      } else {
        if (message.type === MESSAGE.READY) {
          ready = true;
          if (threads > 0) startThreadSearch(own, message.relaxed === true, first ? faults.coordinator : null);
        }
        if (message.type === MESSAGE.DONE) viewsFrom = null;
        if (message.type === MESSAGE.SEQUENCE_DONE) framesFrom = null;
        if ([MESSAGE.SEQUENCE_DONE, MESSAGE.FAILED, MESSAGE.STOPPED].includes(message.type)) sequenceOnCoordinator = false;
        messages(message);
      }
    };
    coordinator.onerror = (event) => {
      event.preventDefault();
      fail(own, event.message || 'its script did not load');
    };
    coordinator.onmessageerror = () => fail(own, 'a message from it could not be read');
    const first = own === 1;
    // A fault planted mid-search goes where the search runs.
    const searchFault = threads > 0 && faults.coordinator === 'coordinator-search';
    if (first && faults.coordinator && !searchFault) coordinator.postMessage({ type: MESSAGE.PLANT, fault: faults.coordinator });
    searchWorkers =
      threads > 0 ? Promise.resolve(new Map()) : startSearchWorkers(workerCount, coordinator, first ? faults.search : null);
  }

  function startThreadSearch(own, relaxed, fault) {
    const search = createThreadSearch({
      threads,
      relaxed,
      fault,
      messages: (message) => {
        if (own !== generation) return;
        if (message.type === MESSAGE.DONE) viewsFrom = search;
        if (message.type === MESSAGE.SEQUENCE_DONE) framesFrom = search;
        messages(message);
      },
      failed: (reason) => fail(own, reason),
      unavailable: (rgb, fixed, sequence) => {
        giveUp();
        if (own !== generation) return;
        if (sequence) postSequence(sequence);
        else coordinator.postMessage({ type: MESSAGE.CONVERT, rgb, fixed });
      },
    });
    const giveUp = () => {
      if (threadSearch !== search) return;
      search.end();
      threadSearch = null;
      searchWorkers = startSearchWorkers(workerCount, coordinator);
    };
    threadSearch = search;
    search.ready.catch(giveUp);
  }

  function postSequence({ frames, choices }) {
    // With scene cuts; with one set of colours the coordinator hears a Stop.
    sequenceOnCoordinator = core.sequenceSplits(choices);
    coordinator.postMessage({ type: MESSAGE.SEQUENCE, frames, choices });
  }

  // A sequence within one call of the coordinator's module hears no Stop:
  // the coordinator is ended and a fresh one started, without a word of
  // fault.
  function renew() {
    sequenceOnCoordinator = false;
    ++generation;
    coordinator.terminate();
    endSearchWorkers();
    endThreadSearch();
    refuseWaiting('the converter was started again');
    start();
    queueMicrotask(() => messages({ type: MESSAGE.STOPPED }));
  }

  start();

  return {
    // A request that the coordinator answers by id (fitting, drawing); the
    // search on threads draws the results it made.
    ask(message, transfer = []) {
      if (message.type === MESSAGE.VIEW && viewsFrom) return viewsFrom.view(message);
      if (message.type === MESSAGE.FRAME_VIEW && framesFrom) return framesFrom.frameView(message);
      if (message.type === MESSAGE.FRAME_PREVIEW && framesFrom) return framesFrom.framePreview(message);
      const id = ++requests;
      return new Promise((resolve, reject) => {
        answers.set(id, { resolve, reject });
        coordinator.postMessage({ ...message, id }, transfer);
      });
    },
    // A conversion, or a stop: a conversion goes to the search on threads
    // where the page has it, and a stop to wherever one runs.
    post(message) {
      if (message.type === MESSAGE.CONVERT && threadSearch) threadSearch.convert(message.rgb, message.fixed);
      else if (message.type === MESSAGE.SEQUENCE) {
        if (threadSearch) threadSearch.convertSequence(message.frames, message.choices);
        else postSequence(message);
      } else if (message.type === MESSAGE.STOP && sequenceOnCoordinator) renew();
      else {
        if (message.type === MESSAGE.STOP) threadSearch?.stop();
        coordinator.postMessage(message);
      }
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

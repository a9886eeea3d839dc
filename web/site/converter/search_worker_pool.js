// The colour search's workers, started by the page and each joined to the
// coordinator (coordinator.js) by a channel of its own. They are the page's
// workers rather than the coordinator's: Firefox, on a busy machine, can
// leave a worker that starts workers of its own stuck in their constructor.
//
// The coordinator is told SEARCH_WORKER for each, and SEARCH_WORKER_LOST for
// one that stopped with an error (protocol.js); it may ask the page to end
// one that failed or fell silent.

import './protocol.js';

const MESSAGE = globalThis.TesseraProtocol;

// The workers' script: the converter's, protocol.js, conversion_core.js and
// search_worker.js in one blob, so that starting a worker asks the server
// for nothing and waits on no request.
async function searchScript() {
  const scripts = await Promise.all(
    ['../tessera_web.js', './protocol.js', './conversion_core.js', './search_worker.js'].map(async (name) => {
      const response = await fetch(new URL(name, import.meta.url));
      if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
      return response.text();
    }),
  );
  return URL.createObjectURL(new Blob([scripts.join('\n;\n')], { type: 'text/javascript' }));
}

// Starts count search workers for coordinator; the page calls it once and
// keeps them. Resolves, once all are handed over, to a map of them by id,
// or at once to an empty one if their script cannot be had: the coordinator
// then searches alone, which costs speed, never the result. fault, for the
// tests alone, is planted in the first worker (see search_worker.js).
export async function startSearchWorkers(count, coordinator, fault = null) {
  const started = new Map();
  let script;
  try {
    script = await searchScript();
  } catch {
    return started;
  }
  for (let id = 0; id < count; ++id) {
    let searchWorker;
    try {
      searchWorker = new Worker(script);
    } catch {
      return started;
    }
    started.set(id, searchWorker);
    const channel = new MessageChannel();
    searchWorker.onerror = (event) => {
      event.preventDefault();
      searchWorker.terminate();
      coordinator.postMessage({ type: MESSAGE.SEARCH_WORKER_LOST, id });
    };
    searchWorker.postMessage({ type: MESSAGE.CONNECT, fault: id === 0 ? fault : null }, [channel.port2]);
    coordinator.postMessage({ type: MESSAGE.SEARCH_WORKER, id, port: channel.port1 }, [channel.port1]);
  }
  return started;
}

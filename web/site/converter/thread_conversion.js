// The conversion on threads that share one memory, for a page that is
// cross-origin isolated. The module built with threads runs on the page's
// own thread, as emscripten runs a program, so that its pool of workers is
// the page's: Firefox, on a busy machine, can leave a worker that starts
// workers of its own stuck in their constructor, a coordinator among them.
// The search itself runs on the pool's threads, the program's own search
// with one picture and live bounds for all (web/module/search_threads.cpp);
// the page's thread prepares the picture, looks at the search every
// WATCH_INTERVAL ms and dithers the winner, a few milliseconds each. Every
// step but the search's driving is the coordinator's own, from
// conversion_core.js, and it answers in the same messages (protocol.js), so
// that the page takes a conversion either way.

import './protocol.js';
import './conversion_core.js';

const MESSAGE = globalThis.TesseraProtocol;
const core = globalThis.TesseraConversionCore;

// How often, in milliseconds, the search is looked at: it ends at most this
// long before the page sees it, and each look takes the lines made since.
const WATCH_INTERVAL = 2;
// The planted trap strikes once the search has made this many lines.
const PLANTED_AFTER = 3;

const scripts = new Map();
function loadScript(src) {
  if (!scripts.has(src)) {
    scripts.set(
      src,
      new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = src;
        script.onload = resolve;
        script.onerror = () => reject(new Error(`${src} did not load`));
        document.head.append(script);
      }),
    );
  }
  return scripts.get(src);
}

// threads: how many to search on; relaxed: the build with the relaxed
// kernels, as the coordinator chose for this browser; fault, for the tests
// alone: 'coordinator-search' plants a trap in a search thread.
// messages(message) takes the coordinator's messages of a conversion;
// failed(reason) is told once of a fault the module cannot go on from;
// unavailable(rgb, fixed, sequence) is handed a conversion asked for of a
// module that did not load, for the page to make some other way (sequence:
// { frames, choices } for a sequence's). ready resolves once
// the module is loaded, or rejects.
export function createThreadSearch({ threads, relaxed, fault = null, messages, failed, unavailable }) {
  // The module's files lie at the site's root, beside the page.
  const name = new URL(`../tessera_web_threads${relaxed ? '_relaxed' : ''}`, import.meta.url).href;
  let lineSink = () => {};
  let ended = false;
  let failedOnce = false;
  let loaded = false;
  let refuseLoad = () => {};
  // A fault while the module loads means it cannot be had (and the page
  // goes without it, rather than starting it again and again); after, that
  // it cannot go on.
  const fail = (reason) => {
    if (!loaded) {
      refuseLoad(new Error(reason));
      return;
    }
    if (ended || failedOnce) return;
    failedOnce = true;
    failed(reason);
  };
  // A thread's error comes to the page as the event its worker raised,
  // rethrown by the runtime: every such event is this module's.
  const onError = (event) => {
    const error = event.error ?? event.reason;
    // The runtime's own way of leaving a call, which follows a thread's
    // failure: never a fault in itself.
    if (error === 'unwind') {
      event.preventDefault();
      return;
    }
    if (!(error instanceof ErrorEvent) || !(error.target instanceof Worker)) return;
    event.preventDefault();
    fail(error.message || 'a search thread failed');
  };
  window.addEventListener('error', onError);
  window.addEventListener('unhandledrejection', onError);

  const modulePromise = (async () => {
    const [compiled] = await Promise.all([core.compileModuleFile(`${name}.wasm`), loadScript(`${name}.js`)]);
    const module = await new Promise((resolve, reject) => {
      refuseLoad = reject;
      core
        .instantiateConverter(compiled, {
          searchThreads: threads,
          mainScriptUrlOrBlob: `${name}.js`,
          onProgressLine: (line) => lineSink(line),
          onAbort: (what) => fail(String(what)),
        })
        .then(resolve, reject);
    });
    loaded = true;
    return module;
  })();

  let run = null; // the conversion under way: { aborted }
  let sequenceShown = false; // the last sequence finished, whose frames are drawn on request

  // The engines make code fast only once it has run a while, and a worker
  // of the pool is slow to run its first thread: so a made-up picture is
  // converted once as the module loads, every colour fixed (a search of one
  // combination) on every thread, its lines going nowhere. A conversion
  // asked for meanwhile waits for it.
  async function warm() {
    const module = await modulePromise;
    core.fillWarmPicture(module);
    if (!module._tessera_threads_start(...core.WARM_COLOURS, threads)) return;
    while (!module._tessera_threads_ended()) await new Promise((resolve) => setTimeout(resolve, WATCH_INTERVAL));
    module._tessera_threads_take_lines();
    module._tessera_finish();
  }
  // Only speed is lost if it fails; a real fault shows in the first
  // conversion.
  const oneAtATime = core.createQueue(warm().catch(() => {}));

  function watch(module, tally, lines) {
    return new Promise((resolve) => {
      const look = () => {
        if (ended) return;
        const over = module._tessera_threads_ended() === 1;
        const text = core.stringAt(module, module._tessera_threads_take_lines());
        // Lines made after a stop are for a conversion gone.
        if (!run.aborted) {
          for (const line of text.match(/[^\n]*\n/g) ?? []) lines.gather(line);
          tally(module._tessera_threads_settled(), over);
        }
        if (over) resolve();
        else setTimeout(look, WATCH_INTERVAL);
      };
      setTimeout(look, WATCH_INTERVAL);
    });
  }

  async function convertOne(rgb, fixed) {
    let module;
    try {
      module = await modulePromise;
    } catch {
      unavailable(rgb, fixed);
      return;
    }
    const refused = core.loadPicture(module, rgb);
    if (refused) {
      messages({ type: MESSAGE.FAILED, reason: refused });
      return;
    }
    const lines = core.createLineGatherer(messages);
    if (fault === 'coordinator-search') {
      fault = null;
      module._tessera_threads_plant_trap(PLANTED_AFTER);
    }
    run = { aborted: false };
    lineSink = lines.gather;
    try {
      if (!module._tessera_threads_start(...core.startColours(fixed), threads)) {
        lines.flush();
        messages({ type: MESSAGE.FAILED, reason: core.OUT_OF_MEMORY });
        return;
      }
      await watch(module, core.createTally(messages, module._tessera_combination_count(), lines.flush), lines);
      if (ended) return;
      if (run.aborted) {
        lines.flush();
        messages({ type: MESSAGE.STOPPED });
        return;
      }
      const { colours, screenFile, preview } = core.finishConversion(module);
      lines.flush();
      messages({
        type: MESSAGE.DONE,
        screenFile,
        preview,
        colours,
        workers: module._tessera_threads_count(),
        stopped: 0,
        kernels: core.kernelsName(module),
        threads: true,
      });
    } catch (error) {
      fail(error.message ?? String(error));
    } finally {
      lineSink = () => {};
      run = null;
    }
  }

  // A sequence's conversion, run by the module on a thread of its own that
  // starts the search's; looked at as the picture's search is.
  async function convertSequenceNow(frames, choices) {
    let module;
    try {
      module = await modulePromise;
    } catch {
      unavailable(null, null, { frames, choices });
      return;
    }
    const lines = core.createLineGatherer(messages);
    run = { aborted: false };
    try {
      const refused = core.openSequence(module, frames, threads);
      if (refused) {
        messages({ type: MESSAGE.FAILED, reason: refused });
        return;
      }
      if (!core.startSequence(module, choices)) {
        messages({ type: MESSAGE.FAILED, reason: 'the choices are out of range' });
        return;
      }
      let told = -Infinity;
      for (;;) {
        await new Promise((resolve) => setTimeout(resolve, WATCH_INTERVAL));
        if (ended) return;
        const phase = core.sequencePhase(module);
        const over = phase === 'done' || phase === 'failed' || phase === 'stopped';
        for (const line of core.sequenceLines(module)) if (!run.aborted) lines.gather(line);
        if (!run.aborted && (over || performance.now() - told >= WATCH_INTERVAL * 10)) {
          lines.flush();
          messages(core.sequenceTally(module));
          told = performance.now();
        }
        if (over) break;
      }
      lines.flush();
      const phase = core.sequencePhase(module);
      if (run.aborted || phase === 'stopped') messages({ type: MESSAGE.STOPPED });
      else if (phase === 'failed') messages({ type: MESSAGE.FAILED, reason: core.OUT_OF_MEMORY });
      else {
        const { screenFiles, delta, summary } = core.sequenceResult(module, frames.length);
        sequenceShown = true;
        messages({
          type: MESSAGE.SEQUENCE_DONE,
          screenFiles,
          delta,
          summary,
          threads: true,
          count: module._tessera_sequence_threads(),
          kernels: core.kernelsName(module),
        });
      }
    } catch (error) {
      fail(error.message ?? String(error));
    } finally {
      run = null;
    }
  }

  return {
    ready: modulePromise.then(() => {}),
    convertSequence(frames, choices) {
      oneAtATime(() => convertSequenceNow(frames, choices));
    },
    // Frame k of the last sequence, as the coordinator answers it.
    async frameView({ frame, scale, border }) {
      const drawn = sequenceShown ? core.sequenceView(await modulePromise, frame, scale, border) : null;
      if (!drawn) throw new Error('the frame could not be drawn');
      return drawn;
    },
    async framePreview({ frame }) {
      const drawn = sequenceShown ? core.sequencePreview(await modulePromise, frame) : null;
      if (!drawn) throw new Error('the frame could not be drawn');
      return drawn;
    },
    // Conversions run one at a time, as the coordinator's do.
    convert(rgb, fixed) {
      oneAtATime(() => convertOne(rgb, fixed));
    },
    // The threads end after the combinations they hold; 'stopped' follows.
    stop() {
      if (!run || run.aborted) return;
      run.aborted = true;
      modulePromise.then((module) => {
        module._tessera_threads_stop();
        module._tessera_sequence_stop();
      });
    },
    // The screen picture of the last conversion finished, as the
    // coordinator's 'view' answers it.
    async view({ scale, border }) {
      const drawn = core.renderView(await modulePromise, scale, border);
      if (!drawn) throw new Error('the screen picture could not be drawn');
      return drawn;
    },
    // Ends the threads and their workers; nothing more is said.
    end() {
      ended = true;
      window.removeEventListener('error', onError);
      window.removeEventListener('unhandledrejection', onError);
      // Every worker of the pool, running or not: a thread left waiting on a
      // lock that a failed one held would never end.
      modulePromise.then(
        (module) => {
          for (const worker of [...module.PThread.runningWorkers, ...module.PThread.unusedWorkers]) worker.terminate();
        },
        () => {},
      );
    },
  };
}

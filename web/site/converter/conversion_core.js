// The steps of a conversion that both ways of converting take: the
// coordinator (coordinator.js), which shares the search out to search
// workers by message, and the conversion on threads (thread_conversion.js),
// which runs the program's own search on the module's threads. Only how the
// search is driven differs between them; the module, the picture, the lines,
// the tally, the result and the view are the same steps here. A plain script,
// as protocol.js is: globalThis.TesseraConversionCore.

(() => {
  const MESSAGE = globalThis.TesseraProtocol;

  // A colour left to the search, as the module takes it.
  const ANY_COLOUR = -1;
  // The page is told how far the search has come at most this often, in
  // milliseconds: it draws no faster, and each message costs its thread time.
  const TALLY_INTERVAL = 20;
  // A search worker silent this long over a frame's first pass is given up
  // on: a pass is a whole picture's search, some seconds on a busy small
  // machine, where a combination takes milliseconds.
  const PASS_STALL_FLOOR_MS = 120_000;
  // Progress lines go to the page gathered: one message each costs the
  // page's thread a task, and the dithering alone makes a line for every row
  // of the picture in a few milliseconds, which would hold the result up
  // behind them. Gathered lines leave at the end of the task that made them,
  // or once they have waited this long in milliseconds (a long task, on a
  // slow machine), and always before any other message of the conversion,
  // so that the page takes everything in the order it was made.
  const LINES_INTERVAL = 20;
  // The colours of the warming conversion: every colour fixed, a search of
  // one combination.
  const WARM_COLOURS = [0, 1, 2];
  const OUT_OF_MEMORY = 'the converter ran out of memory';

  // The module at url, compiled.
  async function compileModuleFile(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
    return WebAssembly.compile(await response.arrayBuffer());
  }

  // An instance of the converter from a module compiled once, for each
  // worker to run its own: compiling the .wasm again in every worker would
  // cost each of them the time and memory of the compilation. Resolves to
  // the module's instance; extras are further module settings.
  function instantiateConverter(compiled, extras = {}) {
    return new Promise((resolve, reject) => {
      createTesseraModule({
        ...extras,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), reject);
          return {};
        },
      }).then(resolve, reject);
    });
  }

  // The module's memory as it is now: a sequence's frames may have grown
  // it, on another thread too, which leaves the views made before short.
  function heap(module) {
    const memory = module.wasmMemory?.buffer;
    if (memory && module.HEAPU8.length !== memory.byteLength) module.HEAPU8 = new Uint8Array(memory);
    return module.HEAPU8;
  }

  function copyOut(module, pointer, length) {
    return heap(module).slice(pointer, pointer + length);
  }

  // The string at pointer, copied out first: a decoder takes no view of
  // shared memory.
  function stringAt(module, pointer) {
    return new TextDecoder().decode(copyOut(module, pointer, heap(module).indexOf(0, pointer) - pointer));
  }

  // The name of the search kernels the module runs, as it gives it.
  function kernelsName(module) {
    return stringAt(module, module._tessera_kernels_name());
  }

  // A made-up picture for the warming conversion: the engines make code fast
  // only once it has run a while, so each way converts it once as the page
  // loads, its lines going nowhere.
  function fillWarmPicture(module) {
    const input = module._tessera_input();
    const bytes = module._tessera_picture_bytes();
    const memory = heap(module);
    for (let i = 0; i < bytes; ++i) memory[input + i] = (i * 53) % 256;
  }

  // Puts the picture into the module's input: null, or why it cannot be
  // converted.
  function loadPicture(module, rgb) {
    const pictureBytes = module._tessera_picture_bytes();
    if (rgb.length !== pictureBytes) return `the picture has ${rgb.length} bytes, not ${pictureBytes}`;
    heap(module).set(rgb, module._tessera_input());
    return null;
  }

  // bck, brd and aux as the module's start takes them.
  function startColours(fixed) {
    const { bck = ANY_COLOUR, brd = ANY_COLOUR, aux = ANY_COLOUR } = fixed ?? {};
    return [bck, brd, aux];
  }

  // Once the search has its winner: the winner drawn, dithered and encoded,
  // and the files copied out.
  function finishConversion(module) {
    const colours = {
      bck: module._tessera_winner_bck(),
      brd: module._tessera_winner_brd(),
      aux: module._tessera_winner_aux(),
    };
    module._tessera_finish();
    const screenFile = copyOut(module, module._tessera_screen_file(), module._tessera_screen_file_bytes());
    const preview = copyOut(module, module._tessera_preview(), module._tessera_picture_bytes());
    return { colours, screenFile, preview };
  }

  // The screen picture of the last conversion finished, as tessera-view
  // draws it; null when it cannot be drawn.
  function renderView(module, scale, border) {
    if (!module._tessera_render_view(scale, border)) return null;
    const width = module._tessera_view_width();
    const height = module._tessera_view_height();
    return { width, height, rgb: copyOut(module, module._tessera_view_rgb(), width * height * 3) };
  }

  // The phases of a sequence's conversion as the module numbers them.
  const SEQUENCE_PHASES = ['idle', 'searching', 'passing', 'drawing', 'done', 'failed', 'stopped'];
  const A_NUMBER_NONE = -1;

  // Takes the frames into the module for a search on threads (compact: their
  // strips in the compact form, as a search worker keeps them): null, or why
  // they cannot be converted.
  function openSequence(module, frames, threads, { compact = false } = {}) {
    const most = module._tessera_sequence_most_frames(threads);
    if (frames.length > most) return `the converter holds at most ${most} frames`;
    if (!module._tessera_sequence_open(frames.length, threads, compact ? 1 : 0))
      return `the memory for ${frames.length} frames cannot be had`;
    for (let k = 0; k < frames.length; ++k) {
      const refused = loadPicture(module, frames[k]);
      if (refused) return `frame ${k + 1}: ${refused}`;
      if (!module._tessera_sequence_add(k)) return `the memory for ${frames.length} frames cannot be had`;
    }
    return null;
  }

  // Starts the sequence's conversion with the choices of protocol.js; false
  // for a choice out of range. With priceOnly the search alone runs, for the
  // price of each number of changes up to changes, and no frame is drawn.
  function startSequence(module, { fixed, changes = null, within = null, compare = false, steady = null, priceOnly = false }) {
    if (priceOnly) return module._tessera_sequence_price(...startColours(fixed), changes ?? A_NUMBER_NONE) === 1;
    return (
      module._tessera_sequence_start(
        ...startColours(fixed),
        changes ?? A_NUMBER_NONE,
        within ?? A_NUMBER_NONE,
        compare ? 1 : 0,
        steady ?? A_NUMBER_NONE,
      ) === 1
    );
  }

  // Opens the scene cuts' search of a sequence taken in, for search workers
  // to make each frame's first pass (tessera_sequence_split_start): the
  // number of combinations, or 0 for choices out of range.
  function startSplit(module, { fixed, changes = null, within = null, compare = false, steady = null, priceOnly = false }) {
    return module._tessera_sequence_split_start(
      ...startColours(fixed),
      changes ?? A_NUMBER_NONE,
      within ?? A_NUMBER_NONE,
      compare ? 1 : 0,
      steady ?? A_NUMBER_NONE,
      priceOnly ? 1 : 0,
    );
  }

  // Frame k's first pass made in this module (a search worker's): its
  // column and its own best, copied out; null where it could not be made.
  function passFrame(module, k, [bck, brd, aux]) {
    const count = module._tessera_sequence_pass(k, bck, brd, aux);
    if (count === 0) return null;
    const memory = heap(module).buffer;
    return {
      values: new Float64Array(memory, module._tessera_sequence_pass_values(), count).slice(),
      exact: new Uint8Array(memory, module._tessera_sequence_pass_exact(), count).slice(),
      ownTotal: module._tessera_sequence_pass_own_total(),
      ownCombination: module._tessera_sequence_pass_own_combination(),
    };
  }

  // The first pass of the scene cuts' search as the coordinator's search
  // drives it: its items are the frames, each sent whole to a search worker
  // (or passed here), its column put into this module's table; tally(done,
  // count) tells how many are in.
  function passLedger(module, frames, fixed, tally) {
    const colours = startColours(fixed);
    let claimed = 0;
    let recorded = 0;
    return {
      // A frame is far more work than a combination: none waits for the
      // first, and a worker is given up on only after a long silence.
      firstAlone: false,
      stallFloor: PASS_STALL_FLOOR_MS,
      count: () => frames,
      claim: () => (claimed < frames ? claimed++ : -1),
      maySkip: () => false,
      skip: () => {},
      combination: () => ({ pass: colours }),
      bound: () => null,
      record: (k, column) => {
        if (!column.here) {
          const memory = heap(module).buffer;
          new Float64Array(memory, module._tessera_sequence_pass_values(), column.values.length).set(column.values);
          new Uint8Array(memory, module._tessera_sequence_pass_exact(), column.exact.length).set(column.exact);
          module._tessera_sequence_pass_put(k, column.ownTotal, column.ownCombination);
        }
        ++recorded;
      },
      done: () => recorded === frames,
      measure: (k) => {
        module._tessera_sequence_pass_here(k);
        return { total: { here: true }, ties: false };
      },
      tally,
    };
  }

  // Whether the choices cut the sequence into scenes, as the module's
  // sequence_splits says: that search's proof runs within one call of the
  // module, which a Stop cannot reach.
  function sequenceSplits({ changes = null, within = null, priceOnly = false } = {}) {
    return priceOnly || (changes !== null && changes > 0) || (within !== null && changes === null);
  }

  // A picture's ledger in the module, as the coordinator's search drives it.
  function pictureLedger(module) {
    return {
      count: () => module._tessera_combination_count(),
      claim: () => module._tessera_claim(),
      maySkip: (i) => module._tessera_may_skip(i) === 1,
      skip: (i) => module._tessera_skip(i),
      combination: (i) => ({ bck: module._tessera_bck_of(i), brd: module._tessera_brd_of(i), aux: module._tessera_aux_of(i) }),
      bound: (i) => module._tessera_bound(i),
      record: (i, total, ties) => module._tessera_record(i, total, ties),
      done: () => module._tessera_done() === 1,
      measure: (i, bound) => ({ total: module._tessera_lead_total(i, bound), ties: module._tessera_lead_ties() === 1 }),
    };
  }

  // The same for a sequence, sums
  // going to and from the module as [high, low] (sequence_session.cpp).
  function sequenceLedger(module) {
    return {
      count: () => module._tessera_sequence_count(),
      claim: () => module._tessera_sequence_claim(),
      maySkip: (i) => module._tessera_sequence_may_skip(i) === 1,
      skip: (i) => module._tessera_sequence_skip(i),
      combination: (i) => ({
        bck: module._tessera_sequence_bck_of(i),
        brd: module._tessera_sequence_brd_of(i),
        aux: module._tessera_sequence_aux_of(i),
      }),
      bound: (i) => [module._tessera_sequence_bound_high(i), module._tessera_sequence_bound_low(i)],
      record: (i, [high, low], ties) => module._tessera_sequence_record(i, high, low, ties ? 1 : 0),
      done: () => module._tessera_sequence_ledger_done() === 1,
      measure(i, bound) {
        return measureSequence(module, this.combination(i), bound);
      },
    };
  }

  // One combination over every frame the module holds, under the bound:
  // { total: [high, low], ties }.
  function measureSequence(module, { bck, brd, aux }, [high, low]) {
    module._tessera_sequence_measure(bck, brd, aux, high, low);
    return {
      total: [module._tessera_sequence_measured_high(), module._tessera_sequence_measured_low()],
      ties: module._tessera_sequence_measured_ties() === 1,
    };
  }

  function sequencePhase(module) {
    return SEQUENCE_PHASES[module._tessera_sequence_phase()];
  }

  // The lines the sequence made since the last look, each ended by its
  // line feed.
  function sequenceLines(module) {
    return stringAt(module, module._tessera_sequence_take_lines()).match(/[^\n]*\n/g) ?? [];
  }

  function sequenceTally(module) {
    return {
      type: MESSAGE.SEQUENCE_TALLY,
      phase: sequencePhase(module),
      done: module._tessera_sequence_done(),
      count: module._tessera_sequence_count(),
    };
  }

  // A finished sequence's files and summary, copied out; a search alone
  // (summary.priceOnly) has no files.
  function sequenceResult(module, count) {
    const summary = JSON.parse(stringAt(module, module._tessera_sequence_summary()));
    if (summary.priceOnly) return { screenFiles: [], delta: new Uint8Array(0), summary };
    const screenFiles = [];
    for (let k = 0; k < count; ++k)
      screenFiles.push(copyOut(module, module._tessera_sequence_screen_file(k), module._tessera_screen_file_bytes()));
    const delta = copyOut(module, module._tessera_sequence_delta(), module._tessera_sequence_delta_bytes());
    return { screenFiles, delta, summary };
  }

  // Frame k of the last sequence as tessera-view draws it, or its preview;
  // null when it cannot be drawn.
  function sequenceView(module, frame, scale, border) {
    if (!module._tessera_sequence_render_view(frame, scale, border)) return null;
    const width = module._tessera_sequence_view_width();
    const height = module._tessera_sequence_view_height();
    return { width, height, rgb: copyOut(module, module._tessera_sequence_view_rgb(), width * height * 3) };
  }
  function sequencePreview(module, frame) {
    const at = module._tessera_sequence_preview(frame);
    return at === 0 ? null : { rgb: copyOut(module, at, module._tessera_picture_bytes()) };
  }

  // Progress lines gathered for send(message), as LINES_INTERVAL says.
  function createLineGatherer(send) {
    let pending = [];
    let since = 0;
    const flush = () => {
      if (pending.length === 0) return;
      send({ type: MESSAGE.LINES, lines: pending });
      pending = [];
    };
    const gather = (line) => {
      const now = performance.now();
      if (pending.length === 0) {
        since = now;
        queueMicrotask(flush);
      }
      pending.push(line);
      if (now - since >= LINES_INTERVAL) flush();
    };
    return { gather, flush };
  }

  // The tally of a search of count combinations for send(message), the lines
  // before it flushed: at most every TALLY_INTERVAL, and always the last.
  function createTally(send, count, flushLines) {
    let tallied = -Infinity;
    return (settled, last) => {
      const now = performance.now();
      if (!last && now - tallied < TALLY_INTERVAL) return;
      flushLines();
      send({ type: MESSAGE.TALLY, settled, count });
      tallied = now;
    };
  }

  // Tasks run one at a time, each once the one before has ended, after
  // first (a warming conversion, say).
  function createQueue(first = Promise.resolve()) {
    let tail = first;
    return (task) => {
      tail = tail.then(task);
      return tail;
    };
  }

  globalThis.TesseraConversionCore = Object.freeze({
    ANY_COLOUR,
    WARM_COLOURS,
    OUT_OF_MEMORY,
    compileModuleFile,
    instantiateConverter,
    heap,
    copyOut,
    stringAt,
    kernelsName,
    fillWarmPicture,
    loadPicture,
    startColours,
    finishConversion,
    renderView,
    createLineGatherer,
    createTally,
    createQueue,
    openSequence,
    startSequence,
    startSplit,
    passFrame,
    passLedger,
    sequenceSplits,
    pictureLedger,
    sequenceLedger,
    measureSequence,
    sequencePhase,
    sequenceLines,
    sequenceTally,
    sequenceResult,
    sequenceView,
    sequencePreview,
  });
})();

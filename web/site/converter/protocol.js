// The messages that go between the page, the converter's coordinator
// (coordinator.js), its search workers (search_worker.js) and the conversion
// on threads (thread_conversion.js), every type in one place with what it
// carries. A plain script: the workers take it with importScripts, the
// page's modules with a bare import, and each finds it as
// globalThis.TesseraProtocol.
//
// Page to coordinator:
//   CONVERT { rgb, fixed }: convert the PICTURE_BYTES bytes of rgb; fixed is
//     { bck, brd, aux }, any left out for the search to choose. Conversions
//     run one at a time: one asked for while another runs waits for it.
//   STOP: end the conversion under way ('stopped' follows).
//   SOURCE { id, rgba, width, height }, FIT { id, mode, region, bars,
//     adjust }, VIEW { id, scale, border }: keep a decoded picture, fit it to
//     the converter's input, draw the last result as tessera-view does; each
//     answered by ANSWER { id, ... } (error: the reason, when it failed).
//   SEARCH_WORKER { id, port }, SEARCH_WORKER_LOST { id }: a search worker
//     joined by its channel, or one that stopped with an error.
//   SEQUENCE { frames, choices }: convert the frames (each PICTURE_BYTES
//     bytes) as tessera-frames does; choices: { fixed, changes, within,
//     compare, steady, priceOnly }, changes, within (millionths of a per
//     cent) and steady null for none; with priceOnly the search alone, for
//     the price of each number of changes up to changes (at least 1), and
//     SEQUENCE_DONE has no files. One at a time, as conversions are.
//   FRAME_VIEW { id, frame, scale, border }, FRAME_PREVIEW { id, frame }:
//     frame k of the last sequence finished as tessera-view draws it, or its
//     preview ({ rgb }); answered by ANSWER as VIEW is.
//   PLANT { fault }: for the tests alone, 'coordinator-search' (a trap after a
//     few combinations) or 'coordinator-fit' (one in the first fit).
// Coordinator, or the conversion on threads, to page:
//   READY { relaxed, mostFrames }: the module has loaded (mostFrames: the
//     most frames of a sequence it holds; relaxed: the build with relaxed
//     SIMD).
//   LINES { lines }: progress lines as the converter made them, in order.
//   TALLY { settled, count }: combinations settled so far.
//   DONE { screenFile, preview, colours, workers, stopped, kernels, threads }:
//     the result; workers: how many search workers (or threads) answered,
//     stopped: how many failed on the way, kernels: the search kernels' name.
//   SEQUENCE_TALLY { phase, done, count }: how far a sequence is: phase
//     'searching' (combinations settled), 'passing' (frames through the
//     scene cuts' first pass) or 'drawing' (frames drawn).
//   SEQUENCE_DONE { screenFiles, delta, summary, threads, count, stopped,
//     kernels }: a sequence's result: each frame's screen file, the delta
//     file, and what the program would tell of it (sequence_session.cpp);
//     threads: whether on threads, count: how many (threads, or search
//     workers that answered), stopped: search workers that failed on the way.
//   STOPPED, FAILED { reason }: a conversion stopped, or one that failed.
//   FATAL { reason }: an error the coordinator cannot go on from; the page
//     ends it and starts another.
//   SEARCH_WORKER_DROPPED { id }: a search worker that failed or fell silent,
//     for the page to end.
// Page to search worker: CONNECT { fault } with the port of its channel to
// the coordinator (fault, for the tests alone: 'trap' or 'silent').
// Search worker to coordinator: CONNECTED, once it holds its end; PREPARED
//   { conversion }; TOTAL { conversion, index, total, ties }; FAILED
//   { reason }, after which it ends.
// Coordinator to search worker: WARM { compiled }; PREPARE { conversion,
//   compiled, rgb } (compiled only where no WARM came first), or PREPARE
//   { conversion, compiled, frames } for a sequence; COMBINATION
//   { conversion, index, bck, brd, aux, bound } (a sequence's bound, and its
//   TOTAL's total, as [high, low]: a sum has more bits than a double holds),
//   or COMBINATION { conversion, index, pass } for the first pass of frame
//   index of the scene cuts' search over the colours pass ([bck, brd, aux],
//   -1 for any), whose TOTAL's total is the frame's column { values, exact,
//   ownTotal, ownCombination }; RELEASE: let go of a sequence's frames.

globalThis.TesseraProtocol = Object.freeze({
  CONVERT: 'convert',
  STOP: 'stop',
  SOURCE: 'source',
  FIT: 'fit',
  VIEW: 'view',
  ANSWER: 'answer',
  SEARCH_WORKER: 'search-worker',
  SEARCH_WORKER_LOST: 'search-worker-lost',
  SEQUENCE: 'sequence',
  FRAME_VIEW: 'frame-view',
  FRAME_PREVIEW: 'frame-preview',
  PLANT: 'plant',
  READY: 'ready',
  LINES: 'lines',
  TALLY: 'tally',
  DONE: 'done',
  SEQUENCE_TALLY: 'sequence-tally',
  SEQUENCE_DONE: 'sequence-done',
  STOPPED: 'stopped',
  FAILED: 'failed',
  FATAL: 'fatal',
  SEARCH_WORKER_DROPPED: 'search-worker-dropped',
  CONNECT: 'connect',
  CONNECTED: 'connected',
  WARM: 'warm',
  PREPARE: 'prepare',
  PREPARED: 'prepared',
  COMBINATION: 'combination',
  TOTAL: 'total',
  RELEASE: 'release',
});

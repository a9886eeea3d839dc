// Runs the converter off the page's thread. Messages in: { type: 'convert',
// rgb } with the PICTURE_BYTES bytes of the picture. Messages out: 'ready'
// once the module has loaded, 'line' for each progress line as the converter
// makes it, then 'done' with the results, or 'failed' with a reason.

importScripts('tessera_web.js');

let lineSink = () => {};
const modulePromise = createTesseraModule({ onProgressLine: (line) => lineSink(line) });

modulePromise.then(
  () => postMessage({ type: 'ready' }),
  (error) => postMessage({ type: 'failed', reason: `the converter did not load: ${error}` }),
);

function copyOut(module, pointer, length) {
  return module.HEAPU8.slice(pointer, pointer + length);
}

async function convert(rgb) {
  const module = await modulePromise;
  const pictureBytes = module._tessera_picture_bytes();
  if (rgb.length !== pictureBytes) {
    postMessage({ type: 'failed', reason: `the picture has ${rgb.length} bytes, not ${pictureBytes}` });
    return;
  }
  module.HEAPU8.set(rgb, module._tessera_input());
  lineSink = (line) => postMessage({ type: 'line', line });
  // Timed here, so that the time is the conversion's alone.
  const start = performance.now();
  const converted = module._tessera_convert();
  const milliseconds = performance.now() - start;
  lineSink = () => {};
  if (!converted) {
    postMessage({ type: 'failed', reason: 'the converter ran out of memory' });
    return;
  }
  const screenFile = copyOut(module, module._tessera_screen_file(), module._tessera_screen_file_bytes());
  const preview = copyOut(module, module._tessera_preview(), pictureBytes);
  const colours = { bck: module._tessera_bck(), brd: module._tessera_brd(), aux: module._tessera_aux() };
  postMessage({ type: 'done', screenFile, preview, colours, milliseconds }, [screenFile.buffer, preview.buffer]);
}

onmessage = (event) => {
  if (event.data.type === 'convert') convert(event.data.rgb);
};

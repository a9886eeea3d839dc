// What the tests do on the page, as a person would: open it, choose or drop
// a picture, convert, and take the offered files, read straight from the
// links' blobs rather than through a download folder.

// A conversion takes seconds; on a busy two-core machine, many more.
export const CONVERSION_TIMEOUT_MS = 240_000;

// Resolves to { page, requests }: the page loaded with its converter ready,
// and every URL it has asked for.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // A file the page asks for and does not get (a missing favicon, say).
  page.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.url()}: HTTP ${response.status()}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Loading the converter ...', {
    timeout: 60_000,
  });
  return { page, requests, problems };
}

export async function choosePicture(page, filePath) {
  const input = await page.$('#picture');
  await input.uploadFile(filePath);
}

// Drops a file made of bytes onto the drop zone, as dragging it from a file
// manager would.
export async function dropPicture(page, name, bytes, type) {
  await page.evaluate(
    (name, base64, type) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name, { type }));
      const zone = document.getElementById('drop-zone');
      zone.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
      zone.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    },
    name,
    Buffer.from(bytes).toString('base64'),
    type,
  );
}

// Waits until the input link offers the file of the picture just chosen.
export async function waitForPreparedInput(page, fileName) {
  await page.waitForFunction(
    (name) => document.getElementById('download-input').download === name,
    { timeout: 30_000 },
    fileName,
  );
}

export async function waitForMessage(page) {
  await page.waitForFunction(() => !document.getElementById('picture-message').hidden, { timeout: 30_000 });
  return page.$eval('#picture-message', (element) => element.textContent);
}

// Clicks Convert and waits for the end; whileRunning, if given, is called
// once the first best combination is shown, and its result is returned too.
// A whileRunning with an arm() has it called before the click, to set up
// what it watches.
export async function convert(page, whileRunning = null) {
  await page.waitForFunction(() => !document.getElementById('convert').disabled, { timeout: 60_000 });
  if (whileRunning?.arm) await whileRunning.arm();
  await page.click('#convert');
  let during;
  if (whileRunning) {
    await page.waitForSelector('#search-log li', { timeout: CONVERSION_TIMEOUT_MS });
    during = await whileRunning();
  }
  await page.waitForFunction(
    () => {
      const status = document.getElementById('status').textContent;
      return status.endsWith('done') || status.startsWith('The conversion failed') || status.startsWith('The converter');
    },
    { timeout: CONVERSION_TIMEOUT_MS },
  );
  const status = await page.$eval('#status', (element) => element.textContent);
  return whileRunning ? { status, during } : status;
}

// { name, bytes } of the file a download link offers, once it offers one:
// the PNGs of a result come a moment after the conversion has ended.
export async function readDownload(page, id) {
  await page.waitForFunction(
    (id) => {
      const link = document.getElementById(id);
      return !link.hidden && link.href.startsWith('blob:');
    },
    { timeout: 30_000 },
    id,
  );
  const { name, base64 } = await page.evaluate(async (id) => {
    const link = document.getElementById(id);
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { name: link.download, base64: btoa(text) };
  }, id);
  return { name, bytes: Buffer.from(base64, 'base64') };
}

// What a person sees of the page's state, to tell whether a refused file
// changed anything.
export async function pageState(page) {
  return page.evaluate(() => {
    const link = (id) => {
      const element = document.getElementById(id);
      return { href: element.getAttribute('href'), name: element.download, hidden: element.hidden };
    };
    const canvas = (id) => document.getElementById(id).toDataURL();
    return {
      pictureName: document.getElementById('picture-name').textContent,
      status: document.getElementById('status').textContent,
      convertDisabled: document.getElementById('convert').disabled,
      fitDisabled: document.getElementById('fit').disabled,
      input: canvas('input-canvas'),
      result: canvas('result-canvas'),
      colours: document.getElementById('colours').textContent,
      searchLog: document.getElementById('search-log').textContent,
      downloads: ['download-input', 'download-screen', 'download-preview'].map(link),
    };
  });
}

// The converter's input on offer once it has caught up with the settings
// (the worker fits it a frame or more after a change).
export async function currentInput(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await page.waitForFunction(() => !('preparing' in document.getElementById('input-figure').dataset), {
    timeout: 30_000,
  });
  return (await readDownload(page, 'download-input')).bytes;
}

// The crop frame's edges as its number boxes show them.
export function cropEdges(page) {
  return page.evaluate(() =>
    Object.fromEntries(['left', 'top', 'width', 'height'].map((edge) => [edge, document.getElementById(`crop-${edge}`).value])),
  );
}

// One of the crop's edges typed in as a person types it, and taken by Enter.
export async function typeCropEdge(page, edge, text) {
  await page.$eval(`#crop-${edge}`, (input) => {
    input.focus();
    input.value = '';
  });
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// A file the page cannot use gives a clear message and changes nothing else:
// neither the picture ready for converting nor anything offered for download.

import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { choosePicture, pageState, readDownload, waitForMessage, waitForPreparedInput } from '../support/page_driver.mjs';
import { PNG } from 'pngjs';

import { HEIGHT, WIDTH, bandsJpeg, bandsPng, noiseRgb, p6File } from '../support/pictures.mjs';

// A PNG of noise, which compresses so little that its pixel data is most of it.
function noisePng(width, height) {
  const png = new PNG({ width, height });
  let seed = 12345;
  for (let i = 0; i < png.data.length; ++i) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    png.data[i] = i % 4 === 3 ? 255 : seed >>> 24;
  }
  return PNG.sync.write(png);
}
import { closeSiteSession, openSiteSession } from '../support/site_session.mjs';

// A PNG that announces 10000 x 6000 pixels and holds none: refused by its
// header alone, before the browser tries to decode it.
function hugePngHeader() {
  const png = bandsPng(8, 8, 'x', [[0, 0, 0, 255]]);
  png.writeUInt32BE(10000, 16);
  png.writeUInt32BE(6000, 20);
  return png.subarray(0, 33);
}

// The start of a JPEG whose frame is 9000 x 9000.
function hugeJpegHeader() {
  const app0 = [0xff, 0xe0, 0x00, 0x10, ...Buffer.from('JFIF\0'), 1, 1, 0, 0, 1, 0, 1, 0, 0];
  const sof0 = [0xff, 0xc0, 0x00, 0x11, 8, 0x23, 0x28, 0x23, 0x28, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  return Buffer.from([0xff, 0xd8, ...app0, ...sof0]);
}

// A HEIC photo's opening box, which names its kind ('ftyp', brand 'heic').
function heicStart() {
  const box = Buffer.alloc(24);
  box.writeUInt32BE(24, 0);
  box.write('ftypheic', 4, 'latin1');
  box.write('mif1heic', 16, 'latin1');
  return Buffer.concat([box, Buffer.alloc(200, 0x5a)]);
}

const REFUSED = [
  { name: 'words.png', bytes: () => Buffer.from('this is no picture at all\n'), message: /it is a text file, not a picture/ },
  { name: 'notes.txt', bytes: () => Buffer.from('Größe: 224 × 283\r\n\tzweite Zeile\n'), message: /it is a text file/ },
  { name: 'empty.png', bytes: () => Buffer.alloc(0), message: /it is empty \(0 bytes\)/ },
  {
    name: 'drawing.svg',
    bytes: () => Buffer.from('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'),
    message: /an SVG drawing, which the page does not draw: export it as PNG/,
  },
  {
    name: 'plain.ppm',
    bytes: () => Buffer.from(`P3\n2 1\n255\n255 0 0 0 255 0\n`),
    message: /a P3 netpbm file \(a plain-text colour picture\).*P6 alone/,
  },
  { name: 'grey.pgm', bytes: () => Buffer.from('P5\n2 1\n255\n\x10\x20'), message: /a P5 netpbm file/ },
  { name: 'photo.heic', bytes: heicStart, message: /a HEIC \(HEIF\) photo.*export it as JPEG/ },
  // Cut in its coded data, as a download that stopped leaves it: Firefox
  // would draw the part it has, grey below.
  {
    name: 'cut.jpg',
    bytes: () => {
      const jpeg = bandsJpeg(300, 300, 'y', [[10, 200, 30, 255], [200, 10, 30, 255]]);
      return jpeg.subarray(0, Math.floor(jpeg.length * 0.6));
    },
    message: /a JPEG file cut short: it has no end-of-image marker/,
  },
  {
    name: 'cut.png',
    bytes: () => bandsPng(300, 300, 'x', [[10, 200, 30, 255], [200, 10, 30, 255]]).subarray(0, 60),
    message: /a PNG file cut short: it does not end with its IEND chunk/,
  },
  // Cut inside its pixel data, as a download that stopped leaves it: some
  // browsers would draw the rows that are there.
  {
    name: 'cut-late.png',
    bytes: () => {
      const png = noisePng(300, 300);
      return png.subarray(0, png.length - 40);
    },
    message: /a PNG file cut short/,
  },
  { name: 'huge.png', bytes: hugePngHeader, message: /10000 × 6000, 60\.0 megapixels.*up to 50\.0 megapixels/ },
  { name: 'huge.jpg', bytes: hugeJpegHeader, message: /9000 × 9000, 81\.0 megapixels/ },
  {
    name: 'one-line.ppm',
    bytes: () => p6File(noiseRgb(7), `P6 ${WIDTH} ${HEIGHT} 255\n`),
    message: /P6 file, but its first line is "P6 224 283 255", not "P6" alone/,
  },
  { name: 'crlf.ppm', bytes: () => p6File(noiseRgb(7), `P6\r\n${WIDTH} ${HEIGHT}\r\n255\r\n`), message: /not "P6" alone/ },
  {
    name: 'small-short.ppm',
    bytes: () => p6File(noiseRgb(7).subarray(0, 299), 'P6\n10 10\n255\n'),
    message: /a P6 file, but it ends after 299 of its 300 sample bytes/,
  },
  {
    name: 'short.ppm',
    bytes: () => p6File(noiseRgb(7).subarray(0, 1000)),
    message: /ends after 1000 of its 190176 sample bytes/,
  },
];

describe('a file the page cannot use', () => {
  const shared = {}; // scratch, server, browser, session

  before(async () => {
    await openSiteSession(shared, 'tessera-web-refused-');
    const good = path.join(shared.scratch, 'good.png');
    await writeFile(good, bandsPng(400, 300, 'x', [[250, 120, 0, 255], [0, 90, 200, 255]]));
    await choosePicture(shared.session.page, good);
    await waitForPreparedInput(shared.session.page, 'good-input.ppm');
  });

  after(() => closeSiteSession(shared));

  for (const refused of REFUSED) {
    test(`${refused.name}: a message, and the page as it was`, async () => {
      const { page } = shared.session;
      const before = await pageState(page);
      assert.equal(before.convertDisabled, false, 'a picture is ready to convert');
      // A message from an earlier file goes first, so that this one is seen.
      await page.$eval('#picture-message', (message) => {
        message.hidden = true;
      });
      const file = path.join(shared.scratch, refused.name);
      await writeFile(file, refused.bytes());
      await choosePicture(page, file);
      const message = await waitForMessage(page);
      assert.ok(message.includes(`“${refused.name}” cannot be used`), message);
      assert.match(message, refused.message);
      assert.deepEqual(await pageState(page), before);
    });
  }

  // The program reads one byte a sample whatever the header says; the page
  // does the same, so as to give its files, but says so.
  test('a 16-bit P6 file is taken as the program takes it, with a word of warning', async () => {
    const { page } = shared.session;
    const file = path.join(shared.scratch, 'deep.ppm');
    const samples = new Uint8Array(2 * WIDTH * HEIGHT * 3).map((_, i) => (i * 7) & 0xff);
    await writeFile(file, Buffer.concat([Buffer.from(`P6\n${WIDTH} ${HEIGHT}\n65535\n`), samples]));
    await choosePicture(page, file);
    await waitForPreparedInput(page, 'deep-input.ppm');
    const note = await page.$eval('#picture-note', (element) => (element.hidden ? null : element.textContent));
    assert.match(note ?? '', /65535.*16-bit.*one byte a sample, as the tessera program does/);
  });

  test('the chooser offers the kinds the page takes, and no SVG', async () => {
    const accept = await shared.session.page.$eval('#picture', (input) => input.accept);
    for (const kind of ['image/png', 'image/jpeg', '.ppm']) assert.ok(accept.split(',').includes(kind), accept);
    assert.doesNotMatch(accept, /svg|image\/\*/);
  });

  // Not refused: the page fits it as it fits a PNG. A 16-bit one is read
  // at its full depth, as netpbm reads it.
  for (const [name, header, sample] of [
    ['wide.ppm', 'P6\n448 100\n255\n', Buffer.from([200, 40, 90])],
    ['wide16.ppm', 'P6\n448 100\n65535\n', Buffer.from([0xc8, 0xff, 0x28, 0x00, 0x5a, 0x80])],
  ]) {
    test(`${name}: a P6 file of another size is fitted like any picture`, async () => {
      const { page } = shared.session;
      const file = path.join(shared.scratch, name);
      await writeFile(file, Buffer.concat([Buffer.from(header), Buffer.concat(Array(448 * 100).fill(sample))]));
      await choosePicture(page, file);
      await waitForPreparedInput(page, name.replace('.ppm', '-input.ppm'));
      assert.match(await page.$eval('#picture-name', (element) => element.textContent), /448 × 100, fitted to 224 × 283/);
      // One colour throughout, so whatever the fit, every pixel of the input
      // is that colour: 0xc8ff of 65535 is 200.2 of 255, 0x2800 39.8, 0x5a80 90.1.
      const input = await readDownload(page, 'download-input');
      const pixels = input.bytes.subarray(input.bytes.length - WIDTH * HEIGHT * 3);
      for (let i = 0; i < pixels.length; i += 3) {
        assert.deepEqual([...pixels.subarray(i, i + 3)], [200, 40, 90], `pixel ${i / 3}`);
      }
    });
  }

  // A GIF of 1 x 1 pixel with a colour table of two, and frames frames
  // (image descriptor, LZW code size 2, the data of one pixel).
  const gif = (frames) =>
    Buffer.concat([
      Buffer.from('GIF89a', 'latin1'),
      Buffer.from([1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0]),
      ...Array(frames).fill(Buffer.from([0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00])),
      Buffer.from([0x3b]),
    ]);
  for (const [name, bytes, note] of [
    ['still.gif', () => gif(1), null],
    ['glass.png', () => bandsPng(300, 300, 'x', [[200, 40, 90, 128], [20, 40, 90, 255]]), /transparent parts are put on white/],
  ]) {
    test(`${name}: ${note ? 'a note says what is done with it' : 'no note'}`, async () => {
      const { page } = shared.session;
      const file = path.join(shared.scratch, name);
      await writeFile(file, bytes());
      await choosePicture(page, file);
      await waitForPreparedInput(page, name.replace(/\.[a-z]+$/, '-input.ppm'));
      const shown = await page.$eval('#picture-note', (element) => (element.hidden ? null : element.textContent));
      if (note) assert.match(shown ?? '', note);
      else assert.equal(shown, null);
    });
  }

  test('a good picture after a refused one clears the message', async () => {
    const { page } = shared.session;
    const file = path.join(shared.scratch, 'better.png');
    await writeFile(file, bandsPng(300, 400, 'y', [[0, 0, 0, 255], [255, 255, 255, 255]]));
    await choosePicture(page, file);
    await waitForPreparedInput(page, 'better-input.ppm');
    assert.equal(await page.$eval('#picture-message', (message) => message.hidden), true);
    assert.equal(await page.$eval('#picture-note', (note) => note.hidden), true, 'the warning went with its picture');
    assert.deepEqual(shared.session.problems, []);
  });
});

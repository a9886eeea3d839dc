// Writes the site's file list and version into its service worker (see
// web/site/service-worker.js): the version is a hash of every file, so that
// any change to the site makes browsers fetch it anew.
//
//   node web/tools/stamp_service_worker.mjs SITE_DIR

import { createHash } from 'node:crypto';
import { readFile, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';

const WORKER = 'service-worker.js';
const site = process.argv[2];
// Every file of the site, its subfolders' too, by its path from the site's
// root with "/" between the names, as the page asks for it.
async function filesUnder(folder, prefix = '') {
  const names = [];
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    if (entry.isDirectory()) names.push(...(await filesUnder(path.join(folder, entry.name), `${prefix}${entry.name}/`)));
    else if (entry.isFile()) names.push(`${prefix}${entry.name}`);
  }
  return names;
}
const files = (await filesUnder(site)).filter((name) => name !== WORKER).sort();
const hash = createHash('sha256');
for (const name of files) {
  hash.update(name);
  hash.update(await readFile(path.join(site, name)));
}
const workerPath = path.join(site, WORKER);
const source = await readFile(workerPath, 'utf8');
const stamped = source
  .replace(/^const VERSION = .*;$/m, `const VERSION = '${hash.digest('hex').slice(0, 16)}';`)
  .replace(/^const FILES = \[\];$/m, `const FILES = ${JSON.stringify(files)};`);
if (stamped === source) throw new Error(`${workerPath}: no lines to stamp`);
await writeFile(workerPath, stamped);

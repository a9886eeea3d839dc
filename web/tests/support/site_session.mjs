// One browser on the served site, and a scratch folder, shared by a group of
// tests.

import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser } from './browser.mjs';
import { openPage } from './page_driver.mjs';
import { SITE_DIR } from './paths.mjs';
import { serveSite } from './static_server.mjs';

// Fills shared with { scratch, server, chromium, session }, the page open at a
// size that shows the whole result. Each field is set as soon as it exists,
// so that closeSiteSession releases what a failed start had obtained.
export async function openSiteSession(shared, scratchPrefix) {
  shared.scratch = await mkdtemp(path.join(os.tmpdir(), scratchPrefix));
  shared.server = await serveSite(SITE_DIR);
  shared.chromium = await launchBrowser();
  shared.session = await openPage(shared.chromium.browser, shared.server.url);
  await shared.session.page.setViewport({ width: 1400, height: 1000 });
}

export async function closeSiteSession(shared) {
  await shared.chromium?.close();
  await shared.server?.close();
  if (shared.scratch) await rm(shared.scratch, { recursive: true, force: true });
}

// One browser on the served site, and a scratch folder, shared by a group of
// tests.

import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser } from './browser.mjs';
import { openPage } from './page_driver.mjs';
import { SITE_DIR } from './paths.mjs';
import { serveSite } from './static_server.mjs';

// Fills shared with { scratch, server, browser, session }, the page open at a
// size that shows the whole result, its address ending in query (such as
// '?workers=1'); isolated: the site served as a cross-origin isolated page
// (see serveSite); site(scratch), if given, lays out the site to serve in
// the scratch folder and resolves to its folder; delays as serveSite takes
// them. Each field is set as soon
// as it exists, so that closeSiteSession releases what a failed start had
// obtained.
export async function openSiteSession(
  shared,
  scratchPrefix,
  query = '',
  browserName = undefined,
  { isolated = false, site = null, delays = {} } = {},
) {
  shared.scratch = await mkdtemp(path.join(os.tmpdir(), scratchPrefix));
  shared.server = await serveSite(site ? await site(shared.scratch) : SITE_DIR, { isolated, delays });
  shared.browser = await launchBrowser(browserName);
  shared.session = await openPage(shared.browser.browser, shared.server.url + query);
  await shared.session.page.setViewport({ width: 1400, height: 1000 });
}

export async function closeSiteSession(shared) {
  await shared.browser?.close();
  await shared.server?.close();
  if (shared.scratch) await rm(shared.scratch, { recursive: true, force: true });
}

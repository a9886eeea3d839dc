// A headless browser from the system, driven by puppeteer-core: the browser
// is never downloaded. TESSERA_WEB_BROWSER picks Chromium (the default) or
// Firefox; CHROMIUM or FIREFOX names its program, otherwise looked up on PATH.

import { accessSync, constants } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const BROWSERS = {
  chromium: { names: ['chromium', 'chromium-browser'], variable: 'CHROMIUM', debian: 'chromium' },
  firefox: { names: ['firefox-esr', 'firefox'], variable: 'FIREFOX', debian: 'firefox-esr' },
};

export const BROWSER_KIND = process.env.TESSERA_WEB_BROWSER || 'chromium';
export const BROWSER_KINDS = Object.keys(BROWSERS);

function browserKind(name) {
  const kind = BROWSERS[name];
  if (!kind) throw new Error(`TESSERA_WEB_BROWSER is ${name}, not one of ${BROWSER_KINDS.join(', ')}`);
  return kind;
}

export function findBrowser(name = BROWSER_KIND) {
  const kind = browserKind(name);
  if (process.env[kind.variable]) return process.env[kind.variable];
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of kind.names) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`no ${kind.names.join(' or ')} on PATH; install Debian's ${kind.debian} or set ${kind.variable}`);
}

function launchOptions(profile, name) {
  const executablePath = findBrowser(name);
  if (name === 'firefox') {
    // puppeteer-core speaks WebDriver BiDi to Firefox, and writes the prefs
    // it needs into the profile.
    return { browser: 'firefox', executablePath, headless: true, userDataDir: profile };
  }
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath, headless: true, args, pipe: true };
}

// Resolves to { browser, close }: a browser (TESSERA_WEB_BROWSER's, unless
// named) with a profile of its own that close removes again.
export async function launchBrowser(name = BROWSER_KIND) {
  const profile = await mkdtemp(path.join(os.tmpdir(), `tessera-${name}-`));
  let browser;
  try {
    browser = await puppeteer.launch(launchOptions(profile, name));
  } catch (error) {
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    browser,
    close: async () => {
      await browser.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

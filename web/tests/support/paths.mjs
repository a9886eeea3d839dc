// Where the tests find what web/test.sh has built: the site, the native
// program to compare with, and the folder for screenshots.

import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const SITE_DIR = process.env.TESSERA_WEB_SITE ?? path.join(REPO_ROOT, 'build-web', 'site');
export const SCREENSHOT_DIR = process.env.TESSERA_WEB_SCREENSHOTS ?? path.join(REPO_ROOT, 'build-web', 'screenshots');
export const SAMPLE_PPM = path.join(REPO_ROOT, 'samples', 'sample.ppm');
// The page's own modules, which the tests also run in Node.
export const SITE_SOURCE_DIR = path.join(REPO_ROOT, 'web', 'site');

export function nativeProgram() {
  const program = process.env.TESSERA_NATIVE;
  if (!program) throw new Error('TESSERA_NATIVE names no native tessera program; run the tests with web/test.sh');
  return program;
}

// tessera-view, beside the native tessera in the build's bin/, and the
// fixed-colour conversion, in its tools/.
export function nativeViewer() {
  return process.env.TESSERA_NATIVE_VIEW ?? path.join(path.dirname(nativeProgram()), 'tessera-view');
}

export function nativeFixedColours() {
  return process.env.TESSERA_NATIVE_FIXED ?? path.join(path.dirname(nativeProgram()), '..', 'tools', 'fixed_colours');
}

// A static file server for the built site on 127.0.0.1 and a free port, as
// python3 -m http.server would serve it, with the MIME types a browser
// insists on for modules and WebAssembly.

import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.ppm': 'image/x-portable-pixmap',
};

// Resolves to { url, requests, close, setOffline }; requests lists every
// path asked for. Offline, every request is cut off unanswered, as when the
// network is gone. isolated: every file with the headers that make a page
// cross-origin isolated, as the page's service worker adds them. delays:
// milliseconds to wait before answering, by path, as a slow network would.
export function serveSite(root, { isolated = false, delays = {} } = {}) {
  const requests = [];
  let offline = false;
  const server = http.createServer(async (request, response) => {
    if (offline) {
      request.socket.destroy();
      return;
    }
    const urlPath = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    requests.push(urlPath);
    if (delays[urlPath]) await new Promise((resolve) => setTimeout(resolve, delays[urlPath]));
    const file = path.join(root, urlPath === '/' ? 'index.html' : urlPath);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': MIME_TYPES[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
        ...(isolated
          ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' }
          : {}),
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        requests,
        close: () =>
          new Promise((done) => {
            server.close(done);
            server.closeAllConnections();
          }),
        setOffline: (value) => {
          offline = value;
          if (value) server.closeAllConnections();
        },
      });
    });
  });
}

// Keeps the page working offline once it has been loaded: every file of the
// site is cached when this worker installs, and is served from the cache
// first. web/build.sh writes the site's file list and a version (a hash of
// the files) into the two lines below, so that a new build replaces the
// cache whole and no page mixes files of two builds.
//
// Every file it serves carries the headers that make a page cross-origin
// isolated, so that a page it serves may share memory with its workers and
// the converter searches on threads (converter.js): from the second visit
// on, or after a reload. Every file of the site is its own, so the page loses
// nothing by them.

const VERSION = 'unbuilt';
const FILES = [];

const CACHE = `tessera-${VERSION}`;

const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};

function isolated(response) {
  // An error or a redirect is passed on as it came.
  if (response.status < 200 || response.status >= 300) return response;
  const headers = new Headers(response.headers);
  for (const [name, value] of Object.entries(ISOLATION)) headers.set(name, value);
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      await cache.addAll(['./', ...FILES]);
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) if (name.startsWith('tessera-') && name !== CACHE) await caches.delete(name);
      await self.clients.claim();
    })(),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      // The page's address may carry a query (?workers=N): the page is the same.
      const cached = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
      return isolated(cached ?? (await fetch(request)));
    })(),
  );
});

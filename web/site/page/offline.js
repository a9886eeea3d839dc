// The page offline: a service worker (service-worker.js) that keeps its
// files once it has been loaded, so that it converts without a network and
// can be installed. A browser that has none, or refuses it (a private
// window, a page not served over https or from this machine), simply goes
// without.

export function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}

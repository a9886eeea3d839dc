// The settings a person comes back to (the fit, the bars' colour, the fixed
// screen colours, the result's scale and frame, the adjustments, the last
// crop), kept in the browser's localStorage between visits. Where storage is
// refused (a private window, a full quota) the page simply starts from its
// defaults. Only the names and values are kept, and of a picture nothing
// but its file's name, which its crop is kept for.

const KEY = 'tessera-settings';
const VERSION = 1;

export function loadSettings() {
  try {
    const kept = JSON.parse(localStorage.getItem(KEY) ?? 'null');
    return kept && kept.version === VERSION ? kept : null;
  } catch {
    return null;
  }
}

export function saveSettings(values) {
  try {
    localStorage.setItem(KEY, JSON.stringify({ version: VERSION, ...values }));
  } catch {
    // Not kept, then; the page works the same.
  }
}

export function forgetSettings() {
  try {
    localStorage.removeItem(KEY);
  } catch {
    // Nothing was kept.
  }
}

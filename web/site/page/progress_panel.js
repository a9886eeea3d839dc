// A conversion's progress as the page shows it: the search's log of best
// combinations so far, its tally of combinations settled, the dithering's
// rows, and a status line that tells of the best colours now and then. What
// a conversion started from is kept, so that a conversion stopped or failed
// leaves the page as it was.

import { PICTURE_HEIGHT } from '../common/geometry.js';
import { COLOURS } from '../common/palette.js';
import { parseProgressLine } from './progress_lines.js';
import { enableRovingFocus, searchLogItem, showRelativeErrors, updateRovingFocus } from './search_log.js';

// The live region tells of the best colours so far at most this often (ms),
// so that a screen reader is not kept talking.
export const ANNOUNCE_INTERVAL = 1500;

// fixColours(colours) is what a log entry's "fix these" does.
export function createConversionProgress({ log, searchProgress, searchTally, ditherProgress, ditherTally, setStatus, fixColours }) {
  let lastAnnounced = 0;
  enableRovingFocus(log);

  return {
    // Empties the log and the bars for a new conversion; returns what they
    // showed, for restore.
    begin() {
      const saved = {
        log: [...log.childNodes],
        search: searchProgress.value,
        searchMax: searchProgress.max,
        searchTally: searchTally.textContent,
        dither: ditherProgress.value,
        ditherMax: ditherProgress.max,
        ditherTally: ditherTally.textContent,
      };
      log.replaceChildren();
      searchProgress.value = 0;
      searchTally.textContent = '';
      // A sequence's bar counts frames; a picture's, its lines.
      ditherProgress.max = PICTURE_HEIGHT;
      ditherProgress.value = 0;
      ditherTally.textContent = '';
      lastAnnounced = performance.now();
      return saved;
    },
    restore(saved) {
      log.replaceChildren(...saved.log);
      searchProgress.max = saved.searchMax;
      searchProgress.value = saved.search;
      searchTally.textContent = saved.searchTally;
      ditherProgress.max = saved.ditherMax;
      ditherProgress.value = saved.dither;
      ditherTally.textContent = saved.ditherTally;
    },
    // One of the converter's progress lines; announce false leaves the
    // status to the caller (a sequence's, which tells its own progress).
    line(text, { announce = true } = {}) {
      const progress = parseProgressLine(text);
      if (!progress) return;
      if (progress.kind === 'start') {
        if (announce) setStatus('Converting: searching for the best colours ...');
      } else if (progress.kind === 'best') {
        log.append(searchLogItem(progress, text, fixColours));
        showRelativeErrors(log);
        updateRovingFocus(log);
        // The list alone scrolls, to its very end, and never the page.
        log.scrollTop = log.scrollHeight;
        const now = performance.now();
        if (announce && now - lastAnnounced >= ANNOUNCE_INTERVAL) {
          lastAnnounced = now;
          const names = [progress.bck, progress.brd, progress.aux].map((n) => COLOURS[n].name).join(', ');
          setStatus(`Converting: best so far ${names}.`);
        }
      } else {
        if (announce && progress.line === 0) setStatus('Converting: dithering the picture ...');
        ditherProgress.value = progress.line + 1;
        ditherTally.textContent = `${progress.line + 1} of ${PICTURE_HEIGHT}`;
      }
    },
    tally({ settled, count }) {
      searchProgress.max = count;
      searchProgress.value = settled;
      searchTally.textContent = `${settled} of ${count}`;
    },
  };
}

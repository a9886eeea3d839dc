// The table a search alone gives before any frame is drawn: for each number
// of changes from none up to the one asked, the runs, the summed error and
// how far it lies above every frame's own best, with a button that takes
// that number as the choice for the conversion.

// elements: { section, rows, frames, own, stale }; use(changes): the
// choice taken, 0 for one set of colours.
export function createPriceTable({ elements: ui, use }) {
  let key = null;

  function row(entry) {
    const tr = document.createElement('tr');
    const cells = [String(entry.changes), String(entry.runs), entry.error.replace(/\.0+$/, ''), entry.price];
    cells.forEach((text, i) => {
      const cell = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) cell.scope = 'row';
      cell.textContent = text;
      tr.append(cell);
    });
    const choose = document.createElement('td');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'use';
    button.setAttribute(
      'aria-label',
      entry.changes === 0 ? 'use one set of colours for every frame' : `use at most ${entry.changes} ${entry.changes === 1 ? 'change' : 'changes'}`,
    );
    button.addEventListener('click', () => use(entry.changes));
    choose.append(button);
    tr.append(choose);
    return tr;
  }

  return {
    // summary: the module's (sequence_session.cpp); madeOf: what the prices
    // are of, compared with later ones by setKey.
    show(summary, count, madeOf) {
      key = madeOf;
      ui.rows.replaceChildren(...summary.byChanges.map(row));
      ui.frames.textContent = `${count} frames`;
      ui.own.textContent = summary.ownError.replace(/\.0+$/, '');
      ui.stale.hidden = true;
      ui.section.hidden = false;
    },
    // The frames or settings now: the table says when it is of others.
    setKey(now) {
      if (key !== null) ui.stale.hidden = now === key;
    },
    clear() {
      key = null;
      ui.rows.replaceChildren();
      ui.section.hidden = true;
    },
  };
}

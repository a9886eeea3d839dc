// The table a search alone gives before any frame is drawn: for each number
// of changes from none up to the one asked, how far its summed error lies
// above every frame's own best, a button that takes that number as the
// choice for the conversion, the runs and the error.

// elements: { section, rows, frames, own, stale }; use(changes): the
// choice taken, 0 for one set of colours.
export function createPriceTable({ elements: ui, use }) {
  let key = null;

  // The number, its price and its choice first, so that a phone shows them
  // without scrolling the table.
  function row(entry) {
    const tr = document.createElement('tr');
    const cell = (kind, text) => {
      const element = document.createElement(kind);
      element.textContent = text;
      tr.append(element);
      return element;
    };
    cell('th', String(entry.changes)).scope = 'row';
    cell('td', entry.price);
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
    cell('td', String(entry.runs));
    cell('td', entry.error.replace(/\.0+$/, ''));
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

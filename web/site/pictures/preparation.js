// The converter's input made from the picture and the settings, by the
// coordinator's module: changes that come faster than a large picture can be
// fitted (a crop dragged, a slider moved) are gathered into one fit a frame,
// and only the latest fit's answer counts.

// ask(message) resolves to the module's answer; request() gives what the
// settings shown ask for, { message, key }, or null while there is nothing
// to fit; onPrepared({ rgb, key }) and onFailed(error) tell of the latest
// fit's answer; onBehind(behind) says whether the input is behind the
// settings (a fit waiting or under way) each time that may have changed,
// and last, once a fit has ended.
export function createPreparation({ ask, request, onPrepared, onFailed, onBehind }) {
  let latest = 0; // the number of the latest fit asked for
  let underWay = 0;
  let waiting = null; // a frame's fit, not yet asked for
  let running = Promise.resolve();
  let prepared = null; // { rgb, key } of the latest fit answered

  const behind = () => underWay > 0 || waiting !== null;

  async function fitOnce() {
    const wanted = request();
    if (!wanted) return;
    const number = ++latest;
    let answer;
    try {
      answer = await ask(wanted.message);
    } catch (error) {
      if (number === latest) {
        // Nothing stale is converted in its place.
        prepared = null;
        onFailed(error);
      }
      return;
    }
    if (number !== latest) return;
    prepared = { rgb: answer.rgb, key: wanted.key };
    onPrepared(prepared);
  }

  async function fit() {
    ++underWay;
    onBehind(true);
    try {
      await fitOnce();
    } finally {
      --underWay;
      onBehind(behind());
    }
  }

  function start() {
    running = fit();
    return running;
  }

  return {
    // A fit now, as for a new picture.
    start,
    // A fit at the next frame, with any other change before it.
    schedule() {
      if (waiting !== null) return;
      waiting = requestAnimationFrame(() => {
        waiting = null;
        start();
      });
      onBehind(true);
    },
    // The input of the settings shown, made now if a change is still
    // waiting (a crop moved just before Convert is the one converted), or
    // null when it cannot be made.
    async now() {
      if (waiting !== null) {
        cancelAnimationFrame(waiting);
        waiting = null;
        start();
      }
      await running;
      if (prepared?.key !== request()?.key) await start();
      const key = request()?.key;
      return key !== undefined && prepared?.key === key ? prepared.rgb : null;
    },
    // Whether the input of the settings shown is made.
    isCurrent() {
      const key = request()?.key;
      return !behind() && key !== undefined && prepared?.key === key;
    },
    forget() {
      prepared = null;
    },
    get prepared() {
      return prepared;
    },
    get behind() {
      return behind();
    },
  };
}

// A sequence's names: each frame's NAME unique, as tessera-frames refuses
// two frames of one NAME, and the zip's command line read back by a shell
// as the very names, whatever they hold.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';

import { frameNames } from '../../site/page/frame_strip.js';
import { commandLine } from '../../site/page/sequence_result.js';

test('frames of one NAME are told apart, in order', () => {
  const cases = [
    [['f0.ppm', 'f1.png'], ['f0', 'f1']],
    [['walk.png', 'walk.jpg', 'walk.gif'], ['walk', 'walk-2', 'walk-3']],
    [['walk.png', 'walk-2.png', 'walk.jpg'], ['walk', 'walk-2', 'walk-3']],
    [['a.tar.gz', 'a.tar.bz2'], ['a.tar', 'a.tar-2']],
  ];
  for (const [files, names] of cases) assert.deepEqual(frameNames(files.map((name) => ({ name }))), names, files.join(' '));
});

test('the command line gives a shell the names as they are', () => {
  const names = ['plain', "it's", 'two words', '$(echo no)', 'back\\slash', 'ünï'];
  const command = commandLine(['--changes 2', '--steady 100'], names);
  // The shell's own reading of the words after OUT (seven before them).
  const words = execFileSync('bash', ['-c', `set -- ${command.slice('tessera-frames '.length)}; shift 7; printf '%s\\0' "$@"`])
    .toString('utf8')
    .split('\0')
    .slice(0, -1);
  assert.deepEqual(words, names.map((name) => `${name}.ppm`));
  assert.match(command, /^tessera-frames --changes 2 --steady 100 --delta SEQUENCE\.delta OUT /);
});

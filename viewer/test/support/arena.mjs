// Real matches for the browser tests: a working directory of its own with the built
// program, sample and starter bots and the quiet renderer, and Varnok run in it to record.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildFile, sourceDir } from './browser.mjs';

// Runs a built program in dir; throws (with status and stderr) when it fails.
export function runIn(dir, program, args) {
  return execFileSync(program, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
}

// Makes an arena in dir: `bots` is a list of [built library, file name] (a name may hold
// any bytes: give a Buffer), `config` the keys that differ from a quiet, seeded 400-cycle
// match on the courtyard map recorded into match.replay.
export function makeArena(dir, { bots = defaultBots(), config = {} } = {}) {
  for (const part of ['Rules', 'Maps']) symlinkSync(path.join(sourceDir, 'arena', part), path.join(dir, part));
  mkdirSync(path.join(dir, 'Renderers'));
  copyFileSync(buildFile('arena/Renderers/Quiet.so'), path.join(dir, 'Renderers/Quiet.so'));
  mkdirSync(path.join(dir, 'Bots'));
  for (const [built, name] of bots) {
    const target = Buffer.isBuffer(name) ? Buffer.concat([Buffer.from(path.join(dir, 'Bots') + '/'), name]) : path.join(dir, 'Bots', name);
    copyFileSync(buildFile(built), target);
  }
  const keys = {
    GameSharedTime: 0, GameRenderingSpeed: 0, GameRandom: 0, GameSeed: 1, GameCycleLimit: 400,
    GameReplay: 'match.replay', GameResult: 'result.json', Renderers: 'Renderers', Renderer: 'Quiet',
    Rules: 'Rules', Rule: 'default', Bots: 'Bots', Maps: 'Maps', Map: 'courtyard', ...config,
  };
  writeFileSync(path.join(dir, 'config.cfg'), Object.entries(keys).map(([k, v]) => `${k} ${v}\n`).join(''));
}

// Four sample and four starter bots.
export function defaultBots() {
  const bots = [];
  for (const [built, name] of [['bot_sample/Zephrel.so', 'ninja'], ['bot_starter/Starter.so', 'starter']]) {
    for (let k = 1; k <= 4; k++) bots.push([built, `${name}-${k}.so`]);
  }
  return bots;
}

// Records the arena's match with Varnok.
export function recordMatch(dir) {
  runIn(dir, buildFile('arena/Varnok'), []);
}

const SCRIPT_MARKER = Buffer.from('VARNOK-SCRIPT-BLOCK:');
const SCRIPT_BLOCK_SIZE = 16384;

// The scripted test bot with `script` in its block (see tests/plugins/ScriptBot.cpp for
// the words), written to file.
export function writeScriptedBot(file, script) {
  const bytes = readFileSync(buildFile('tests/plugins/test_script_bot.so'));
  const at = bytes.indexOf(SCRIPT_MARKER);
  const room = SCRIPT_BLOCK_SIZE - SCRIPT_MARKER.length - 1;
  if (at < 0 || script.length > room) throw new Error('no room for the script in the scripted bot');
  const start = at + SCRIPT_MARKER.length;
  bytes.fill(0, start, start + room + 1);
  bytes.write(script, start, 'latin1');
  writeFileSync(file, bytes);
}

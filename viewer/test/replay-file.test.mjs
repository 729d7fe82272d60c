// Replay files as Varnok records them, opened in the page itself: real matches decode into
// exactly what `varnok-replay export` writes and show the same match as their export; a
// file cut short shows the cycles before the cut; a damaged file is one message.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { constants, deflateRawSync, inflateRawSync } from 'node:zlib';
import {
  buildFile, cleanups, emptyViewerUrl, openModulePage, openPage, scratch, startBrowser,
} from './support/browser.mjs';
import { defaultBots, makeArena, recordMatch, runIn } from './support/arena.mjs';
import { RecordWriter, TEAM_BLUE, TEAM_RED, replayFile } from './support/replay-bytes.mjs';

const onEnd = cleanups();
let context;
const files = {}; // name -> path
const exports = {}; // name of a replay -> its export object

// Three recorded matches: the sample courtyard one, one on another map whose bot files
// have names that are not UTF-8 (a byte order mark, a stray 0xff, a cut sequence) and
// with more bots than spawns, so some are loaded but never placed, and one whose bots fail.
const ARENAS = {
  courtyard: {},
  fortress: {
    config: { Map: 'fortress', GameSeed: 5, GameSharedTime: 1, GameCycleLimit: 300 },
    bots: [...defaultBots(),
      ['bot_sample/Zephrel.so', Buffer.from('ni\xffnja-\xe2\x82.so', 'latin1')],
      ['bot_starter/Starter.so', Buffer.from('st\xef\xbb\xbfa\xc3\xa9.so', 'latin1')]],
  },
  // Sandboxed bots that crash and throw: the reason and the thrown call are in both exports.
  failures: {
    config: { BotSandbox: 1, GameCycleLimit: 30 },
    bots: [['bot_starter/Starter.so', 'starter.so'], ['tournament/tests/plugins/crasher.so', 'crasher.so'],
      ['tournament/tests/plugins/thrower.so', 'thrower.so']],
  },
};

function exportOf(dir, replay, json) {
  runIn(dir, buildFile('arena/varnok-replay'), ['export', replay, '--json', json]);
  return JSON.parse(readFileSync(path.join(dir, json), 'utf8'));
}

before(async () => {
  for (const [name, setup] of Object.entries(ARENAS)) {
    const dir = scratch(onEnd);
    makeArena(dir, setup);
    recordMatch(dir);
    const whole = readFileSync(path.join(dir, 'match.replay'));
    files[`${name}.replay`] = path.join(dir, 'match.replay');
    files[`${name}.json`] = path.join(dir, 'match.json');
    exports[`${name}.replay`] = exportOf(dir, 'match.replay', 'match.json');
    // Cut in the middle of the stream, as a host killed mid-match leaves it.
    for (const share of name === 'failures' ? [] : [0.5, 0.75]) {
      const cut = `${name}-cut${share * 100}.replay`;
      writeFileSync(path.join(dir, cut), whole.subarray(0, Math.floor(whole.length * share)));
      files[cut] = path.join(dir, cut);
      exports[cut] = exportOf(dir, cut, `${cut}.json`);
    }
  }
  context = await startBrowser(onEnd);
});
after(() => onEnd.run());

// Every cycle's state() and the result line, read through the page's own interface.
async function everyState(page) {
  return page.evaluate(() => {
    const viewer = window.varnokViewer;
    const states = [];
    for (let n = 0; n < viewer.cycleCount; n++) {
      viewer.seek(n);
      states.push(viewer.state());
    }
    return { states, result: document.getElementById('result').textContent };
  });
}

async function choose(page, name, buffer) {
  const file = buffer === undefined ? files[name] : { name, mimeType: 'application/octet-stream', buffer };
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => !document.getElementById('message').textContent.startsWith('Opening '));
}

describe('a replay file decoded in the page', () => {
  it('is exactly the export varnok-replay writes, whole or cut short', async () => {
    const page = await openModulePage(context, files);
    for (const [name, expected] of Object.entries(exports)) {
      const decoded = await page.evaluate(async (file) => {
        const { decodeReplayFile } = await import('/src/replayFile.js');
        const bytes = new Uint8Array(await (await fetch(`/files/${file}`)).arrayBuffer());
        return JSON.stringify(await decodeReplayFile(bytes));
      }, name);
      assert.deepEqual(JSON.parse(decoded), expected, name);
      assert.equal(decoded, JSON.stringify(expected), `${name}: the same fields in the same order`);
    }
    // The fixtures show what they are meant to: non-UTF-8 names, and cuts that keep some cycles.
    assert.ok(exports['fortress.replay'].bots.some((b) => b.file.includes('\uFFFD')));
    const failing = exports['failures.replay'];
    const botOf = (file) => failing.bots.findIndex((b) => b.file.endsWith(file));
    assert.equal(failing.cycles.at(-1).bots[botOf('crasher.so')].reason, 'SIGSEGV');
    assert.ok(failing.cycles.some((c) => c.bots[botOf('thrower.so')].action?.threw === true));
    for (const name of ['courtyard', 'fortress']) {
      const cycles = (n) => exports[n].cycles.length;
      assert.ok(cycles(`${name}-cut50.replay`) > 1 && cycles(`${name}-cut75.replay`) < cycles(`${name}.replay`), name);
      assert.equal(exports[`${name}-cut75.replay`].truncated, true);
    }
    assert.deepEqual(page.errors, []);
  });

  it('opens, chosen or dropped, as the same match as its export', async () => {
    const page = await openPage(context, emptyViewerUrl());
    for (const name of ['courtyard', 'fortress']) {
      await choose(page, `${name}.json`);
      const fromJson = await everyState(page);
      await choose(page, `${name}.replay`);
      assert.equal(await page.locator('#message').isVisible(), false, await page.locator('#message').textContent());
      assert.match(await page.locator('#title').textContent(), /^match\.replay: /);
      const fromReplay = await everyState(page);
      assert.equal(fromReplay.states.length, exports[`${name}.replay`].cycles.length);
      assert.deepEqual(fromReplay, fromJson, name);
    }
    // Dropped: the page reads the bytes of a File the same way.
    const bytes = [...readFileSync(files['courtyard.replay'])];
    const transfer = await page.evaluateHandle((b) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(b)], 'dropped.replay'));
      return data;
    }, bytes);
    await page.dispatchEvent('#stage', 'drop', { dataTransfer: transfer });
    await page.waitForFunction((n) => window.varnokViewer.cycleCount === n, exports['courtyard.replay'].cycles.length);
    assert.match(await page.locator('#title').textContent(), /^dropped\.replay: /);
    assert.deepEqual(page.errors, []);
  });

  it('shows a recording cut in the middle up to its last whole cycle, and says so', async () => {
    const page = await openPage(context, emptyViewerUrl());
    const whole = exports['courtyard.replay'];
    const cut = exports['courtyard-cut50.replay'];
    await choose(page, 'courtyard-cut50.replay');
    assert.equal(await page.evaluate(() => window.varnokViewer.cycleCount), cut.cycles.length);
    assert.match(await page.locator('#message').textContent(), /ends early: it was cut short/);
    const last = cut.cycles.length - 1;
    for (const n of [0, Math.floor(last / 2), last]) {
      const state = await page.evaluate((c) => (window.varnokViewer.seek(c), window.varnokViewer.state()), n);
      assert.deepEqual(state.map((b) => [b.x, b.y, b.life, b.alive]), whole.cycles[n].bots.map((b) => [b.x, b.y, b.life, b.alive]), `cycle ${n}`);
    }
    assert.equal(await page.locator('#result').textContent(), 'The recording ends early: no result');

    // Megabytes of match data before the cut: none of what was inflated is lost.
    await choose(page, 'long-cut.replay', replayFile(longCutRecords(4000), { ended: false }));
    assert.equal(await page.evaluate(() => window.varnokViewer.cycleCount), 4000);
    assert.match(await page.locator('#message').textContent(), /ends early/);
    assert.deepEqual(page.errors, []);
  });
});

// A small valid match: one bot a team on a 4 x 3 map, two cycles.
function tinyRecords({ result = true } = {}) {
  const records = new RecordWriter()
    .match({ rows: ['####', '#..#', '####'], blueSpawns: [[1, 1]], redSpawns: [[2, 1]], bots: [{ id: 1, file: './Bots/a.so' }, { id: 2, file: './Bots/b.so' }] })
    .started([{ bot: 0, name: 'a', team: TEAM_BLUE, x: 1, y: 1 }, { bot: 1, name: 'b', team: TEAM_RED, x: 2, y: 1 }])
    .cycleEnd(0, [[0, { x: 1, y: 1, life: 5 }], [1, { x: 2, y: 1, life: 5 }]])
    .botCall({ bot: 0, command: 3, answer: 7 })
    .cycleEnd(1);
  return result ? records.end(3, true) : records;
}

// A long match the host was killed in: every cycle ended with a sync flush, no final block.
function longCutRecords(cycles) {
  const records = tinyRecords({ result: false });
  for (let n = 2; n < cycles; n++) {
    records.botCall({ bot: 1, command: 3, args: [n, 0, 0, 0, 0, 0, 0], answer: 2 }).message(`cycle ${n} `.padEnd(300, '.'));
    records.cycleEnd(n, [[1, { x: 2, y: 1, life: 5, grenades: n % 7 }]]);
  }
  return records.buffer();
}

// Damaged files, each with what the one message must say.
const damaged = [
  ['flipped.replay', () => {
    const bytes = readFileSync(files['courtyard.replay']);
    for (let i = 0; i < 24; i++) bytes[Math.floor(bytes.length / 2) + i] ^= 0xa5;
    return bytes;
  }, /replay('s compressed data)? is damaged/],
  ['version9.replay', () => {
    const bytes = readFileSync(files['courtyard.replay']);
    bytes.writeUInt32LE(9, 8);
    return bytes;
  }, /replay format version 9 is not supported \(this viewer reads versions 1 to 3\)/],
  ['header.replay', () => readFileSync(files['courtyard.replay']).subarray(0, 20), /ends inside its header/],
  ['not-deflate.replay', () => Buffer.concat([readFileSync(files['courtyard.replay']).subarray(0, 24), Buffer.alloc(64, 0xff)]),
    /compressed data is damaged/],
  ['no-match.replay', () => replayFile(new RecordWriter().cycleEnd(0).buffer()), /does not start with the match record/],
  ['log-in-v1.replay', () => replayFile(tinyRecords().botCall({ bot: 0, command: 3 }).botLog(0, 'hi').buffer(), { version: 1 }),
    /a bot log record in a version 1 file/],
  ['stray-log.replay', () => replayFile(tinyRecords().botLog(1, 'not after my call').buffer()),
    /a bot log line that follows no call of its bot/],
  ['bot-index.replay', () => replayFile(tinyRecords().botCall({ bot: 5, command: 3 }).buffer()), /a bot index is out of range/],
  ['inside-record.replay', () => replayFile(Buffer.concat([tinyRecords().buffer(), Buffer.from([3, 0])])), /ends inside a record/],
  ['huge-number.replay', () => replayFile(Buffer.concat([tinyRecords().buffer(), Buffer.from([6, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0])])),
    /a number is too long/],
  // Kilobytes that inflate to more than the page can hold: sync-flushed pieces of zeros
  // refer back only to zeros, so the pieces can follow each other.
  ['bomb.replay', () => {
    const zeros = deflateRawSync(Buffer.alloc(16 << 20), { finishFlush: constants.Z_SYNC_FLUSH });
    const stream = Buffer.concat(new Array(17).fill(zeros));
    const header = readFileSync(files['courtyard.replay']).subarray(0, 24);
    header.writeBigUInt64LE(BigInt(stream.length), 16);
    return Buffer.concat([header, stream]);
  }, /more than 256 MiB of match data/],
  ['not-placed.replay', () => replayFile(new RecordWriter().match({ rows: ['#'], bots: [] }).buffer()), /no cycle to show/],
  // A few kilobytes that decode into 80 million player states: 2,000 players, and 40,000
  // cycle ends that each repeat all of them unchanged.
  ['states-bomb.replay', () => replayFile(statesBomb(2000, 40000)), /more than 2000000 player states/],
];

function statesBomb(players, cycles) {
  const bots = Array.from({ length: players }, (_, i) => ({ id: i + 1, file: 'b.so' }));
  const records = new RecordWriter()
    .match({ rows: ['.'.repeat(players)], bots })
    .started(bots.map((_, i) => ({ bot: i, name: 'b', team: i % 2 ? TEAM_RED : TEAM_BLUE, x: i, y: 0 })));
  for (let n = 0; n < cycles; n++) records.cycleEnd(n);
  return records.buffer();
}

describe('a damaged replay file', () => {
  it('gives one clear message and keeps the match shown, where varnok-replay refuses it too', async () => {
    const page = await openPage(context, emptyViewerUrl());
    await choose(page, 'courtyard.replay');
    await page.evaluate(() => window.varnokViewer.seek(7));
    const dir = scratch(onEnd);
    for (const [name, bytes, why] of damaged) {
      const content = bytes();
      await choose(page, name, content);
      assert.match(await page.locator('#message').textContent(), new RegExp(`^Could not open ${name}: .*${why.source}`), name);
      assert.equal(await page.locator('[role=alert]:visible').count(), 1);
      assert.equal(await page.evaluate(() => window.varnokViewer.cycle), 7, `${name} leaves the match shown`);
      // A match that never placed its bots reads as a recording cut short to varnok-replay;
      // the page has no cycle to show.
      if (name === 'not-placed.replay') continue;
      writeFileSync(path.join(dir, name), content);
      assert.throws(() => runIn(dir, buildFile('arena/varnok-replay'), ['export', name, '--json', 'out.json']),
        (e) => e.status === 2, `varnok-replay refuses ${name}`);
    }
    // The tiny fixture itself is sound: the failures above are the damage's.
    await choose(page, 'tiny.replay', replayFile(tinyRecords().buffer()));
    assert.equal(await page.evaluate(() => window.varnokViewer.cycleCount), 2);
    assert.deepEqual(page.errors, []);
  });
});

describe('damage anywhere in the match data', () => {
  it('gives the message varnok-replay gives, or the same match when the damage is still a match', async () => {
    const dir = scratch(onEnd);
    const original = readFileSync(files['courtyard.replay']);
    const data = inflateRawSync(original.subarray(24));
    // Densely over the match record and the start, then spread over the whole recording;
    // each byte replaced by one of a few values that break varints, kinds and indexes.
    const positions = [...Array(48).keys(), ...Array.from({ length: 120 }, (_, k) => 48 + Math.floor((k * (data.length - 49)) / 119))];
    const variants = {};
    positions.forEach((at, k) => {
      const bytes = Buffer.from(data);
      bytes[at] = [0xff, 0x00, (bytes[at] + 1) & 0xff, 0x80][k % 4];
      const name = `damaged-${k}.replay`;
      const file = path.join(dir, name);
      writeFileSync(file, replayFile(bytes, { version: 1 }));
      variants[name] = file;
    });
    const page = await openModulePage(context, variants);
    const decoded = await page.evaluate(async (names) => {
      const { decodeReplayFile } = await import('/src/replayFile.js');
      const out = {};
      for (const name of names) {
        const bytes = new Uint8Array(await (await fetch(`/files/${name}`)).arrayBuffer());
        try {
          out[name] = { json: JSON.stringify(await decodeReplayFile(bytes)) };
        } catch (e) {
          out[name] = { error: e.message };
        }
      }
      return out;
    }, Object.keys(variants));
    let refused = 0;
    for (const name of Object.keys(variants)) {
      let expected;
      try {
        runIn(dir, buildFile('arena/varnok-replay'), ['export', name, '--json', `${name}.json`]);
        const json = JSON.parse(readFileSync(path.join(dir, `${name}.json`), 'utf8'));
        expected = json.cycles.length > 0 ? { json: JSON.stringify(json) } : { error: decoded[name].error };
      } catch (e) {
        assert.equal(e.status, 2, `${name}: ${e.stderr}`);
        expected = { error: e.stderr.toString().trim().replace(`varnok-replay: ${name}: `, '') };
        refused++;
      }
      assert.deepEqual(decoded[name], expected, name);
    }
    // Both sides of the comparison were met: damage refused, and damage that still reads.
    assert.ok(refused > positions.length / 3 && refused < positions.length, `${refused} of ${positions.length} variants refused`);
    assert.deepEqual(page.errors, []);
  });
});

// Who is who in real recorded matches: bots of one name get labels that tell them apart,
// the same in the page and in varnok-replay; a sandboxed bot that failed stays drawn where
// its cell still blocks, marked as out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  buildFile, cellCentre, cleanups, mapPixel, openPage, savePicture, scratch, sourceDir, startBrowser,
} from './support/browser.mjs';
import { makeArena, recordMatch, runIn, writeScriptedBot } from './support/arena.mjs';

const onEnd = cleanups();
let context;
before(async () => {
  context = await startBrowser(onEnd);
});
after(() => onEnd.run());

const replayTool = () => buildFile('arena/varnok-replay');

// Records the arena in dir and opens the page varnok-replay writes of it at its last cycle.
async function recordedPage(dir) {
  recordMatch(dir);
  runIn(dir, replayTool(), ['html', 'match.replay', 'match.html']);
  runIn(dir, replayTool(), ['export', 'match.replay', '--json', 'match.json']);
  const page = await openPage(context, pathToFileURL(path.join(dir, 'match.html')).href);
  await page.evaluate(() => window.varnokViewer.seek(window.varnokViewer.cycleCount - 1));
  return { page, exported: JSON.parse(readFileSync(path.join(dir, 'match.json'), 'utf8')) };
}

describe('bot labels', () => {
  it('tell four copies of one bot apart, in turn order, the same as varnok-replay says', async () => {
    const dir = scratch(onEnd);
    makeArena(dir, { config: { GameCycleLimit: 30 } }); // four copies of each of two bots
    const { page, exported } = await recordedPage(dir);
    const state = await page.evaluate(() => window.varnokViewer.state());
    const labels = state.map((b) => b.label);
    assert.equal(new Set(labels).size, labels.length, `labels ${labels.join(', ')}`);
    assert.deepEqual(state.map((b) => b.file), exported.bots.map((b) => b.file));
    for (const name of new Set(exported.bots.map((b) => b.name))) {
      const copies = state.filter((b) => b.name === name);
      assert.equal(copies.length, 4, name);
      assert.deepEqual(copies.map((b) => b.label), [1, 2, 3, 4].map((k) => `${name} #${k}`));
    }
    // The list, and the lines of varnok-replay info, say the same labels.
    assert.deepEqual(await page.locator('#bots li .name').allTextContents(), labels);
    const info = runIn(dir, replayTool(), ['info', 'match.replay']).toString();
    for (const [i, b] of state.entries()) {
      assert.ok(info.includes(`  ${b.team.padEnd(5)}${b.label}  ${exported.bots[i].file}`), `${b.label} in\n${info}`);
    }
    assert.deepEqual(page.errors, []);
  });
});

// A blue bot that waits once and crashes in its next turn, in a process of its own, a red
// one that waits and one that throws after writing its wait: the match ends when the crash
// takes blue's last bot out.
function crashArena(dir) {
  symlinkSync(path.join(sourceDir, 'arena', 'Rules'), path.join(dir, 'Rules'));
  mkdirSync(path.join(dir, 'Maps'));
  writeFileSync(path.join(dir, 'Maps', 'row.cfg'), 'Width 8\nHeight 3\nId 7\nX X X X X X X X\nX B . . . R R X\nX X X X X X X X\n');
  mkdirSync(path.join(dir, 'Renderers'));
  writeFileSync(path.join(dir, 'Renderers', 'Quiet.so'), readFileSync(buildFile('arena/Renderers/Quiet.so')));
  mkdirSync(path.join(dir, 'Bots'));
  writeScriptedBot(path.join(dir, 'Bots', 'crash.so'), 'C 512 crasher\nWAIT\nCRASH\n');
  writeScriptedBot(path.join(dir, 'Bots', 'wait.so'), 'W 1024 waiter\nWAIT\nWAIT\nWAIT\nWAIT\nWAIT\n');
  writeScriptedBot(path.join(dir, 'Bots', 'throw.so'), 'T 1024 thrower\nTHROWAFTER WAIT\nWAIT\nWAIT\nWAIT\n');
  const keys = {
    GameSharedTime: 0, GameRenderingSpeed: 0, GameRandom: 0, GameSeed: 1, GameCycleLimit: 20, BotSandbox: 1,
    GameReplay: 'match.replay', Renderers: 'Renderers', Renderer: 'Quiet', Rules: 'Rules', Rule: 'default',
    Bots: 'Bots', Maps: 'Maps', Map: 'row',
  };
  writeFileSync(path.join(dir, 'config.cfg'), Object.entries(keys).map(([k, v]) => `${k} ${v}\n`).join(''));
}

describe('a sandboxed bot that failed', () => {
  it('stays drawn at its cell, marked as out, with how and when it left', async () => {
    const dir = scratch(onEnd);
    crashArena(dir);
    const { page, exported } = await recordedPage(dir);
    const last = exported.cycles.length - 1;
    const i = exported.bots.findIndex((b) => b.name === 'crasher');
    const crashed = exported.cycles[last].bots[i];
    assert.equal(crashed.exit, 'failed', JSON.stringify(crashed));
    const left = exported.cycles.findIndex((c) => !c.bots[i].alive);

    const [x, y] = await cellCentre(page, exported.map, crashed.x, crashed.y);
    const [r, g, b] = await mapPixel(page, x, y);
    assert.ok(b > r + 40 && b > g + 40, `the failed blue bot's cell shows rgb ${[r, g, b]}`);
    const floor = await mapPixel(page, ...(await cellCentre(page, exported.map, crashed.x + 1, crashed.y)));
    assert.deepEqual(floor, [236, 231, 219], 'the next cell is bare floor');

    // Why it failed, as the replay holds it, and its last action as what it was.
    assert.equal(crashed.reason, 'SIGSEGV', JSON.stringify(crashed));
    const status = `out: failed (SIGSEGV) in cycle ${left}, its cell still blocks`;
    const row = page.locator('#bots li').nth(i);
    assert.equal(await row.locator('.status').textContent(), status);
    assert.equal(await row.locator('.action').textContent(), 'failed (SIGSEGV): out of the match');
    assert.equal(await row.getAttribute('title'), `crasher (${exported.bots[i].file}): ${status}`);
    // Hovering the bot on the map says the same.
    const ratio = await page.evaluate(() => window.devicePixelRatio || 1);
    const box = await page.locator('#map').boundingBox();
    await page.mouse.move(box.x + x / ratio, box.y + y / ratio);
    assert.match(await page.locator('#map').getAttribute('title'), new RegExp(`^crasher \\(blue, .*crash\\.so\\)\\n${status.replace(/[()]/g, '\\$&')}`));
    await page.locator('#stage').screenshot({ path: savePicture('failed-bot.png') });
    // A bot whose call threw plays on: the host carried out the command it had left.
    const t = exported.bots.findIndex((b) => b.name === 'thrower');
    await page.evaluate(() => window.varnokViewer.seek(1));
    assert.equal(await page.locator('#bots li').nth(t).locator('.action').textContent(),
      'threw an exception; the host carried out what it left: waits');
    assert.equal(await page.locator('#bots li').nth(t).locator('.status').textContent(), 'alive');
    assert.deepEqual(page.errors, []);
  });
});

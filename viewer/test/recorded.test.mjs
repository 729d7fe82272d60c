// A real match from start to page: Varnok records sample and starter bots, varnok-replay
// writes the page, and chromium opened on the file shows the bots where the replay has them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  buildFile, cellCentre, cleanups, isTeamColour, mapPixel, openPage, savePicture, scratch, startBrowser,
} from './support/browser.mjs';
import { makeArena, recordMatch, runIn } from './support/arena.mjs';
import { botLabels } from '../src/match.js';

const onEnd = cleanups();
let context;
let arena;
let exported;
let result;
let pageUrl;

const run = (program, args) => runIn(arena, program, args);

before(async () => {
  arena = scratch(onEnd);
  makeArena(arena);
  recordMatch(arena);
  const replay = buildFile('arena/varnok-replay');
  run(replay, ['export', 'match.replay', '--json', 'match.json']);
  run(replay, ['html', 'match.replay', 'match.html']);
  exported = JSON.parse(readFileSync(path.join(arena, 'match.json'), 'utf8'));
  result = JSON.parse(readFileSync(path.join(arena, 'result.json'), 'utf8'));
  pageUrl = pathToFileURL(path.join(arena, 'match.html')).href;
  context = await startBrowser(onEnd);
});
after(() => onEnd.run());

describe('a recorded sample match in the page varnok-replay writes', () => {
  it('shows the last cycle\'s bots where the replay and the result file have them', async () => {
    const page = await openPage(context, pageUrl);
    assert.equal(await page.evaluate(() => window.varnokViewer.cycleCount), exported.cycles.length);
    const labels = botLabels(exported.bots.map((b) => b.name));
    const expected = (n) => exported.cycles[n].bots.map((s, i) => ({
      name: exported.bots[i].name, label: labels[i], file: exported.bots[i].file, team: exported.bots[i].team,
      x: s.x, y: s.y, life: s.life, alive: s.alive,
    }));
    const last = exported.cycles.length - 1;
    for (const n of [0, Math.floor(last / 3), last - 1]) {
      assert.deepEqual(await page.evaluate((c) => (window.varnokViewer.seek(c), window.varnokViewer.state()), n), expected(n), `cycle ${n}`);
    }
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => window.varnokViewer.cycle), last);
    const state = await page.evaluate(() => window.varnokViewer.state());
    assert.deepEqual(state, expected(last));
    // The result file is written apart from the replay: the same bots, alive or not, same life.
    state.forEach((bot, i) => {
      const final = result.bots.find((b) => b.file === exported.bots[i].file);
      assert.ok(final, `${exported.bots[i].file} is in the result file`);
      assert.deepEqual([bot.alive, bot.life], [final.exit === 'alive', final.life], exported.bots[i].file);
    });
    const teamsSeen = new Set();
    for (const n of [1, last]) {
      const bots = await page.evaluate((c) => (window.varnokViewer.seek(c), window.varnokViewer.state()), n);
      for (const bot of bots.filter((b) => b.alive)) {
        const near = bots.some((o) => o !== bot && o.alive && Math.max(Math.abs(o.x - bot.x), Math.abs(o.y - bot.y)) <= 1);
        if (near) continue;
        const rgb = await mapPixel(page, ...(await cellCentre(page, exported.map, bot.x, bot.y)));
        assert.ok(isTeamColour[bot.team](rgb), `cycle ${n}: ${bot.name} (${bot.team}) at ${bot.x},${bot.y} shows rgb ${rgb}`);
        teamsSeen.add(bot.team);
      }
    }
    assert.deepEqual([...teamsSeen].sort(), ['blue', 'red']);
    assert.deepEqual(page.errors, []);
  });

  it('makes a page of a replay cut short, and none of a file that is no replay', async () => {
    const whole = readFileSync(path.join(arena, 'match.replay'));
    writeFileSync(path.join(arena, 'cut.replay'), whole.subarray(0, Math.floor(whole.length * 0.6)));
    run(buildFile('arena/varnok-replay'), ['html', 'cut.replay', 'cut.html']);
    const page = await openPage(context, pathToFileURL(path.join(arena, 'cut.html')).href);
    const cycles = await page.evaluate(() => window.varnokViewer.cycleCount);
    assert.ok(cycles >= 1 && cycles < exported.cycles.length, `${cycles} cycles of ${exported.cycles.length}`);
    assert.match(await page.locator('#message').textContent(), /ends early/);
    assert.deepEqual(page.errors, []);

    writeFileSync(path.join(arena, 'foreign.replay'), 'GameSeed 1\n');
    assert.throws(() => run(buildFile('arena/varnok-replay'), ['html', 'foreign.replay', 'foreign.html']),
      (e) => e.status === 2 && /foreign\.replay/.test(e.stderr.toString()));
    assert.equal(existsSync(path.join(arena, 'foreign.html')), false);
  });

  it('pictures a busy cycle for the README', async () => {
    const page = await openPage(context, pageUrl);
    // Most bots still in play first, then the most shots, blasts and grenades.
    const busy = exported.cycles.reduce((best, c, n) => {
      const score = 1000 * c.bots.filter((b) => b.alive).length + c.shots.length + c.blasts.length + c.grenades.length;
      return score > best.score ? { n, score } : best;
    }, { n: 0, score: -1 }).n;
    await page.evaluate((n) => window.varnokViewer.seek(n), busy);
    const firing = exported.cycles[busy].bots.findIndex((b) => b.alive && b.action?.name === 'fire');
    await page.locator('#bots li').nth(Math.max(0, firing)).click();
    await page.screenshot({ path: savePicture('viewer.png') });
    assert.deepEqual(page.errors, []);
  });
});

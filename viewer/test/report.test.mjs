// The tournament's report page from a real A/B run: opened from the disk, it shows
// summary.json's numbers with each entrant's name and source, the SPRT's course as a plot,
// and links that open each match's replay in the viewer.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  buildFile, cleanups, openPage, openReport, savePicture, scratch, startBrowser,
} from './support/browser.mjs';
import { runIn } from './support/arena.mjs';

const onEnd = cleanups();
let context;
let folder;
let summary;
let csv;
let reportUrl;

// matches.csv as objects (its fields hold no commas here).
function readCsv(file) {
  const [head, ...lines] = readFileSync(file, 'utf8').trim().split('\n');
  const keys = head.split(',');
  return lines.map((l) => Object.fromEntries(l.split(',').map((v, k) => [keys[k], v])));
}

before(async () => {
  const dir = scratch(onEnd);
  folder = path.join(dir, 'ab');
  runIn(dir, buildFile('arena/varnok-tournament'), [
    'ab', `Ann's bot=${buildFile('bot_sample/Zephrel.so')}`, buildFile('bot_starter/Starter.so'), '--maps', 'duel', '--seeds', '1-3',
    '--cycle-limit', '120', '--shared-time', '0', '--jobs', '2', '--match-timeout', '60', '--out', folder,
  ]);
  summary = JSON.parse(readFileSync(path.join(folder, 'summary.json'), 'utf8'));
  csv = readCsv(path.join(folder, 'matches.csv'));
  reportUrl = pathToFileURL(path.join(folder, 'report.html')).href;
  context = await startBrowser(onEnd);
});
after(() => onEnd.run());

const fixed = (v, digits) => (v === null ? '—' : v.toFixed(digits));
const signed = (v) => (v === null ? 'inf' : (v > 0 ? '+' : '') + v.toFixed(1));

describe('the report page of an A/B run', () => {
  it('shows one standings row per entrant with summary.json\'s numbers, and the SPRT as a plot', async () => {
    const page = await openReport(context, reportUrl);
    const rows = await page.locator('#standings tr[data-entrant]').evaluateAll((trs) => trs.map((tr) => ({
      entrant: Number(tr.dataset.entrant), cells: [...tr.cells].map((c) => c.textContent),
    })));
    assert.equal(rows.length, summary.entrants.length);
    assert.deepEqual(rows.map((r) => r.entrant).sort(), summary.entrants.map((_, i) => i));
    for (const { entrant, cells } of rows) {
      const e = summary.entrants[entrant];
      const place = e.rank[0] === e.rank[1] ? String(e.rank[0]) : `${e.rank[0]}-${e.rank[1]}`;
      assert.deepEqual(cells.slice(0, 10), [place, e.name, e.source, String(e.wins), String(e.ties), String(e.losses),
        String(e.failures), fixed(e.score, 3), signed(e.elo), `[${signed(e.elo_low)}, ${signed(e.elo_high)}]`], e.name);
    }
    assert.deepEqual(summary.entrants.map((e) => e.name), ["Ann's bot", 'Starter']);
    assert.equal(summary.entrants[0].source, buildFile('bot_sample/Zephrel.so'));
    const pairing = await page.locator('#pairings tr').nth(1).evaluate((tr) => [...tr.cells].map((c) => c.textContent));
    const p = summary.pairings[0];
    assert.deepEqual(pairing.slice(0, 4), [p.a, p.b, `${p.wins}-${p.ties}-${p.losses}`, p.pentanomial.join(' ')]);
    assert.equal(summary.mode, 'ab');
    const plotted = await page.locator('#sprt-plot polyline.llr').getAttribute('points');
    const pairs = summary.sprt.course?.length ?? summary.sprt.pairs;
    assert.ok(pairs >= 1, 'the run counted pairs');
    assert.equal(plotted.trim().split(/\s+/).length, pairs, 'one point a pair');
    assert.equal(await page.locator('#sprt-plot line.bound').count(), 2);
    // The bounds' labels lie wholly inside the plot.
    for (const label of ['H0', 'H1']) {
      const inside = await page.locator(`#sprt-plot text.label-${label}`).evaluate((t) => {
        const box = t.getBBox(), plot = t.ownerSVGElement.viewBox.baseVal;
        return box.x >= 0 && box.y >= 0 && box.x + box.width <= plot.width && box.y + box.height <= plot.height;
      });
      assert.ok(inside, label);
    }
    assert.match(await page.locator('#sprt-text').textContent(), new RegExp(`LLR ${summary.sprt.llr.toFixed(3)}`));
    assert.equal(await page.locator('#matches tr[data-index]').count(), csv.length);
    await page.screenshot({ path: savePicture('report.png'), fullPage: true });
    assert.deepEqual(page.requests, [reportUrl], 'the page needs nothing but itself');
    assert.deepEqual(page.errors, []);
  });

  it('links every match to its replay in the viewer, opened from the disk', async () => {
    const page = await openReport(context, reportUrl);
    const links = await page.locator('#matches tr[data-index] a').evaluateAll((as) => as.map((a) => ({
      index: a.closest('tr').dataset.index, href: a.href,
    })));
    assert.equal(links.length, csv.length);
    for (const { index, href } of links) {
      const match = csv.find((m) => m.index === index);
      assert.ok(href.startsWith('file:'), href);
      const viewer = await openPage(context, href);
      assert.equal(await viewer.evaluate(() => window.varnokViewer.cycleCount), Number(match.cycles) + 1, `match ${index}`);
      assert.match(await viewer.locator('#title').textContent(), new RegExp(`seed ${match.seed}$`), `match ${index}`);
      // Each side's bots are the copies of the entrant the plan put there.
      const state = await viewer.evaluate(() => window.varnokViewer.state());
      for (const team of ['blue', 'red']) {
        const copy = path.basename(summary.entrants.find((e) => e.name === match[team]).file).replace(/\.so$/, '');
        const files = state.filter((b) => b.team === team).map((b) => b.file);
        assert.ok(files.length > 0 && files.every((f) => f.includes(`${copy}-`)), `match ${index} ${team}: ${files}`);
      }
      assert.deepEqual(viewer.errors, []);
      await viewer.close();
    }
    // A click opens the same page.
    await page.locator('#matches tr[data-index] a').first().click();
    await page.waitForFunction(() => window.varnokViewer !== undefined);
    assert.equal(page.url(), links[0].href);
  });
});

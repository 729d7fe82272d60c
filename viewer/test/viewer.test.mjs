// The viewer in headless chromium, on made-up matches: what the page shows, its controls,
// and files it must refuse (how fast it seeks is measured by scripts/bench).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  cellCentre, cleanups, emptyViewerUrl, isTeamColour, mapPixel, openPage, savePicture, scratch,
  startBrowser, summary, writeMatchPage,
} from './support/browser.mjs';
import { HOSTILE_NAME, makeMatch } from './support/make-match.mjs';
import { botLabels } from '../src/match.js';

const onEnd = cleanups();
let context;
let dir;
const long = makeMatch({ cycles: 5000 });
let longUrl;

before(async () => {
  dir = scratch(onEnd);
  context = await startBrowser(onEnd);
  longUrl = writeMatchPage(dir, 'long', long);
});
after(() => onEnd.run());

const expectedState = (match, n) => {
  const labels = botLabels(match.bots.map((b) => b.name));
  return match.cycles[n].bots.map((s, i) => ({
    name: match.bots[i].name, label: labels[i], file: match.bots[i].file ?? '', team: match.bots[i].team,
    x: s.x, y: s.y, life: s.life, alive: s.alive,
  }));
};

// Living bots with no other bot within two cells, so their centre pixel is theirs alone.
function lonelyBots(match, n) {
  const bots = match.cycles[n].bots;
  return bots
    .map((s, i) => ({ ...s, team: match.bots[i].team, i }))
    .filter((s) => s.alive && bots.every((o, j) => j === s.i || !o.alive || Math.max(Math.abs(o.x - s.x), Math.abs(o.y - s.y)) > 2));
}

async function shownCycle(page) {
  return page.evaluate(() => window.varnokViewer.cycle);
}

describe('a 5,000-cycle match inlined in its page', () => {
  it('gives the exported bots at chosen cycles and ends on the result', async () => {
    const page = await openPage(context, longUrl);
    assert.equal(await page.evaluate(() => window.varnokViewer.cycleCount), 5000);
    for (const n of [0, 1, 777, 2500, 4999]) {
      const state = await page.evaluate((c) => {
        window.varnokViewer.seek(c);
        return window.varnokViewer.state();
      }, n);
      assert.deepEqual(state, expectedState(long, n), `cycle ${n}`);
      assert.equal(await page.locator('#cycle').textContent(), `cycle ${n} / 4999`);
      assert.equal(await page.locator('#result').isVisible(), n === 4999);
    }
    assert.match(await page.locator('#result').textContent(), /^(Blue team wins|Red team wins|Tie) — GAME OVER/);
    assert.deepEqual(page.requests, [longUrl], 'the page needs nothing but itself');
    assert.deepEqual(page.errors, []);
  });

  it('shows names and talk as text, never as markup', async () => {
    const page = await openPage(context, longUrl);
    const talked = long.cycles.findLastIndex((c) => c.log.some((e) => e.kind === 'talk' && e.bot === 1));
    await page.evaluate((n) => window.varnokViewer.seek(n), talked);
    assert.equal(await page.locator('#bots li').nth(1).locator('.name').textContent(), HOSTILE_NAME);
    assert.equal(await page.locator('#log li').last().textContent(), `${talked}  [talk] ${HOSTILE_NAME}: </script><b>bold?</b>`);
    const injected = await page.evaluate(() => ({
      pwned: window.__pwned ?? null,
      elements: document.querySelectorAll('img, b, body script:not(#varnok-match):not([type=module])').length,
      scripts: document.scripts.length,
    }));
    assert.deepEqual(injected, { pwned: null, elements: 0, scripts: 2 });
  });

  it('draws each bot in its team colour where it stands', async () => {
    const page = await openPage(context, longUrl);
    for (const n of [0, 1500, 4999]) {
      await page.evaluate((c) => window.varnokViewer.seek(c), n);
      const bots = lonelyBots(long, n);
      assert.ok(bots.some((b) => b.team === 'blue') && bots.some((b) => b.team === 'red'), `cycle ${n} has both teams to look at`);
      for (const bot of bots) {
        const [x, y] = await cellCentre(page, long.map, bot.x, bot.y);
        const rgb = await mapPixel(page, x, y);
        assert.ok(isTeamColour[bot.team](rgb), `cycle ${n}, bot ${bot.i} (${bot.team}) at ${bot.x},${bot.y} shows rgb ${rgb}`);
      }
    }
  });

  it('follows the slider, the buttons and the keys', async () => {
    const page = await openPage(context, longUrl);
    const slider = page.locator('#slider');
    const box = await slider.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const middle = await shownCycle(page);
    assert.ok(Math.abs(middle - 2500) < 100, `the slider's middle shows cycle ${middle}`);
    assert.deepEqual(await page.evaluate(() => window.varnokViewer.state()), expectedState(long, middle));

    // With the slider focused, an arrow steps once, not once for us and once for the slider.
    const presses = [
      ['ArrowRight', middle + 1], ['ArrowRight', middle + 2], ['ArrowLeft', middle + 1],
      ['End', 4999], ['ArrowRight', 4999], ['Home', 0], ['ArrowLeft', 0],
    ];
    for (const [key, expected] of presses) {
      await page.keyboard.press(key);
      assert.equal(await shownCycle(page), expected, `after ${key}`);
    }
    const clicks = [['#forward', 1], ['#forward', 2], ['#back', 1], ['#end', 4999], ['#first', 0]];
    for (const [button, expected] of clicks) {
      await page.click(button);
      assert.equal(await shownCycle(page), expected, `after clicking ${button}`);
    }
    assert.deepEqual(page.errors, []);
  });

  it('plays and pauses with space, also while a button has the focus, at the chosen speed', async () => {
    const page = await openPage(context, longUrl);
    await page.selectOption('#speed', '1000');
    await page.click('#play'); // the button keeps the focus
    assert.equal(await page.evaluate(() => window.varnokViewer.playing), true);
    await page.waitForFunction(() => window.varnokViewer.cycle > 100);
    await page.keyboard.press(' ');
    assert.equal(await page.evaluate(() => window.varnokViewer.playing), false);
    const stopped = await shownCycle(page);
    await page.waitForTimeout(200);
    assert.equal(await shownCycle(page), stopped, 'a paused match stays where it is');
    await page.keyboard.press(' ');
    assert.equal(await page.evaluate(() => window.varnokViewer.playing), true);
    await page.waitForFunction(() => !window.varnokViewer.playing, null, { timeout: 15000 });
    assert.equal(await shownCycle(page), 4999, 'playing stops at the last cycle');
    assert.deepEqual(page.errors, []);
  });

  it('highlights a bot clicked in the panel or on the map, and lets go on a second click', async () => {
    const page = await openPage(context, longUrl);
    const rows = page.locator('#bots li');
    await rows.nth(2).click();
    assert.deepEqual(await page.locator('#bots li.selected').count(), 1);
    assert.equal(await rows.nth(2).getAttribute('aria-selected'), 'true');
    await rows.nth(2).click();
    assert.equal(await page.locator('#bots li.selected').count(), 0);

    const [bot] = lonelyBots(long, 0);
    const [x, y] = await cellCentre(page, long.map, bot.x, bot.y);
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    await page.locator('#map').click({ position: { x: x / ratio, y: y / ratio } });
    assert.equal(await rows.nth(bot.i).getAttribute('aria-selected'), 'true');
    assert.deepEqual(page.errors, []);
  });
});

describe('a 1024 x 1024 map', () => {
  const big = makeMatch({ cycles: 300, width: 1024, height: 1024, perTeam: 8, seed: 11 });

  it('follows a selected bot: zoomed in, with the bot in the middle of the map view', async () => {
    const page = await openPage(context, writeMatchPage(dir, 'big', big));
    const inside = (s) => s.alive && Math.min(s.x, s.y, 1023 - s.x, 1023 - s.y) > 80;
    const index = big.cycles[0].bots.findIndex((s, i) => inside(s) && inside(big.cycles[299].bots[i]));
    assert.ok(index >= 0, 'a bot away from the edges');
    await page.locator('#bots li').nth(index).click();
    for (const n of [0, 299]) {
      await page.evaluate((c) => window.varnokViewer.seek(c), n);
      const [w, h] = await page.evaluate(() => [document.getElementById('map').width, document.getElementById('map').height]);
      // The view is centred on the bot's cell centre, which may sit half a pixel off.
      const rgb = await mapPixel(page, w / 2 - 1, h / 2 - 1);
      assert.ok(isTeamColour[big.bots[index].team](rgb), `cycle ${n}: centre shows rgb ${rgb}`);
    }
    const times = await page.evaluate(() => {
      const v = window.varnokViewer;
      const seeks = [];
      for (let k = 0; k < 100; k++) {
        const t0 = performance.now();
        v.seek((k * 97) % v.cycleCount);
        seeks.push(performance.now() - t0);
      }
      return seeks;
    });
    console.log(`seek on 1024 x 1024, 16 bots, following one: ${summary(times)}`);
    await page.keyboard.press('Escape');
    const all = await page.evaluate(() => {
      const t0 = performance.now();
      for (let k = 0; k < 50; k++) window.varnokViewer.seek(k);
      return (performance.now() - t0) / 50;
    });
    console.log(`seek on 1024 x 1024, whole map in view: ${all.toFixed(2)} ms a seek`);
    assert.deepEqual(page.errors, []);
  });
});

// Files that are not matches, each with what the message must say.
const refused = [
  ['cut.json', () => JSON.stringify(long).slice(0, 200000), /damaged or cut short/],
  ['foreign.json', () => JSON.stringify({ name: 'package', version: '1.0.0' }), /not a Varnok match export/],
  ['binary.bin', () => Buffer.from([0x56, 0x52, 0x50, 0x4c, 0x00, 0x01, 0xff, 0xfe, 0x1f, 0x8b]), /does not start as JSON/],
  ['match.replay', () => Buffer.concat([Buffer.from('VARNOKRP'), Buffer.from([1, 0, 0, 0, 0x78, 0x9c, 0xff])]), /replay file ends inside its header/],
  ['empty.json', () => '', /the file is empty/],
  ['future.json', () => JSON.stringify({ ...long, cycles: [], version: 9 }), /version 9/],
  ['no-cycles.json', () => JSON.stringify({ ...long, cycles: [] }), /cycles is empty/],
  ['bad-bot.json', () => {
    const m = makeMatch({ cycles: 5 });
    m.cycles[3].bots[1].x = 'left';
    return JSON.stringify(m);
  }, /cycles\[3\]\.bots\[1\]\.x is not a whole number/],
  ['short-row.json', () => {
    const m = makeMatch({ cycles: 5 });
    m.map.rows[2] = '#';
    return JSON.stringify(m);
  }, /map\.rows\[2\] is not 64 characters long/],
];

describe('files chosen or dropped on the page', () => {
  it('opens a match chosen in the one-file viewer with no match inlined', async () => {
    const page = await openPage(context, emptyViewerUrl());
    assert.equal(await page.evaluate(() => window.varnokViewer.cycleCount), 0);
    await page.setInputFiles('#file', { name: 'match.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(long)) });
    await page.waitForFunction(() => window.varnokViewer.cycleCount === 5000);
    assert.equal(await page.locator('#message').isVisible(), false);
    assert.deepEqual(await page.evaluate(() => window.varnokViewer.state()), expectedState(long, 0));
    assert.match(await page.locator('#title').textContent(), /^match\.json: /);
    assert.deepEqual(page.errors, []);
  });

  it('refuses each bad file with one message, keeping the match it shows', async () => {
    const page = await openPage(context, longUrl);
    await page.evaluate(() => window.varnokViewer.seek(1234));
    for (const [name, content, why] of refused) {
      await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(content()) });
      await page.waitForFunction((n) => document.getElementById('message').textContent.startsWith(`Could not open ${n}:`), name);
      assert.match(await page.locator('#message').textContent(), why, name);
      assert.equal(await page.locator('[role=alert]:visible').count(), 1);
      assert.equal(await page.evaluate(() => window.varnokViewer.cycle), 1234, `${name} leaves the match shown`);
    }
    assert.deepEqual(page.errors, []);
  });

  it('refuses a bad file dropped on an empty viewer, then opens a good one dropped', async () => {
    const page = await openPage(context, emptyViewerUrl());
    const drop = async (name, text) => {
      const transfer = await page.evaluateHandle(([n, t]) => {
        const data = new DataTransfer();
        data.items.add(new File([t], n));
        return data;
      }, [name, text]);
      await page.dispatchEvent('#stage', 'dragover', { dataTransfer: transfer });
      await page.dispatchEvent('#stage', 'drop', { dataTransfer: transfer });
    };
    await drop('half.json', JSON.stringify(long).slice(0, 5000));
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Could not open half.json:'));
    assert.equal(await page.locator('#drop').isVisible(), false);
    assert.equal(await page.locator('#map').isVisible(), true);

    const cut = { ...makeMatch({ cycles: 40 }), result: null, resultLines: [], truncated: true };
    await drop('cut-short.json', JSON.stringify(cut));
    await page.waitForFunction(() => window.varnokViewer.cycleCount === 40);
    assert.match(await page.locator('#message').textContent(), /ends early/);
    await page.keyboard.press('End');
    assert.equal(await page.locator('#result').textContent(), 'The recording ends early: no result');
    assert.deepEqual(page.errors, []);
    await page.screenshot({ path: savePicture('after-drop.png') });
  });
});

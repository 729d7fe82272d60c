// The report page's own code (viewer/report/report.js) in chromium, on made-up tournaments:
// texts from entrants' files stay text, the head-to-head table comes from the summary's
// pairings or else from the matches, and data it cannot show is one message.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cleanups, openReport, scratch, startBrowser, writeReportPage } from './support/browser.mjs';

const onEnd = cleanups();
let context;
let dir;

before(async () => {
  dir = scratch(onEnd);
  context = await startBrowser(onEnd);
});
after(() => onEnd.run());

const entrant = (name, more = {}) => ({ name, wins: 0, ties: 0, losses: 0, failed: 0, score: 0.5, elo: 0, ...more });
const match = (index, blue, red, bluePoints, more = {}) => ({
  index, map: 'duel', rules: 'default', seed: 1, blue, red, result: bluePoints === 1 ? 'blue' : bluePoints === 0 ? 'red' : 'tie',
  bluePoints, cycles: 10, failure: '', page: null, ...more,
});

const matrixText = (page) => page.locator('#matrix tr').evaluateAll((trs) => trs.slice(1).map((tr) => [...tr.cells].slice(1).map((c) => c.textContent)));

describe('the report page of a made-up tournament', () => {
  it('shows names, maps and failures from the files as text, and links only to viewer pages', async () => {
    const hostile = '<img src=x onerror="window.pwned = 1">';
    const url = writeReportPage(dir, 'hostile', {
      summary: {
        mode: 'round-robin', played: 3, planned: 3, failed: 1,
        entrants: [entrant(hostile), entrant('b & "c" </script>')],
        maps: [{ map: '<b>bold</b>', entrants: [{ wins: 1 }, { losses: 1 }] }],
      },
      matches: [
        match(0, 0, 1, 1, { map: '<b>bold</b>', page: 'javascript:window.pwned = 1' }),
        match(1, 1, 0, null, { result: 'failed', failure: '<script>window.pwned = 1</script>' }),
        match(2, 0, 1, 0, { page: 'matches/000002/viewer.html' }),
        match(3, 0, 1, 0, { page: 'matches/../../../etc/viewer.html' }),
      ],
    });
    const page = await openReport(context, url);
    const names = await page.locator('#standings tr[data-entrant] td:nth-child(2)').allTextContents();
    assert.deepEqual(names.sort(), [hostile, 'b & "c" </script>'].sort());
    assert.equal(await page.locator('#maps td.name').first().textContent(), '<b>bold</b>');
    assert.equal(await page.locator('#matches tr[data-index="1"] td').last().textContent(), '<script>window.pwned = 1</script>');
    assert.equal(await page.locator('img, b, #matches script').count(), 0, 'no element made of the data');
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    const links = await page.locator('#matches a').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, ['matches/000002/viewer.html']);
    assert.deepEqual(page.errors, []);
  });

  // A round robin where b and c cannot be told apart but both beat a, b's bots crashed, c's
  // threw and sat out, and some pairs repeated or failed.
  it('ranks by places shared where intervals overlap, with sources, failures by reason, pairings and repeats', async () => {
    const url = writeReportPage(dir, 'class', {
      summary: {
        mode: 'round-robin', played: 12, planned: 12, failed: 1, pairs_played: 5, pairs_distinct: 3, pairs_with_failure: 1,
        entrants: [
          entrant('a', { source: 'ann/bot.so', rating: -120, rating_low: -300, rating_high: -50, rank: [3, 3] }),
          entrant('b', { source: 'bob/bot.so', rating: 80, rating_low: 0, rating_high: 200, rank: [1, 2], failures: 4,
            crashes: { SIGSEGV: 3, 'memory limit': 1 }, failed: 1 }),
          entrant('c', { source: 'cy/bot.py', rating: 40, rating_low: -40, rating_high: 160, rank: [1, 2], failures: 2,
            exceptions: 5, exception_matches: 2, sat_out: 1, time_limit_kills: 1, forfeits: 1 }),
        ],
        pairings: [
          { a: 'a', b: 'b', wins: 0, ties: 1, losses: 3, pentanomial: [1, 1, 0, 0, 0], elo: -200, elo_low: -400, elo_high: -10, los: 0.01 },
          { a: 'a', b: 'c', wins: 1, ties: 0, losses: 3, pentanomial: [1, 0, 1, 0, 0], elo: -120, elo_low: -300, elo_high: 20, los: 0.04 },
          { a: 'b', b: 'c', wins: 2, ties: 0, losses: 2, pentanomial: [0, 0, 2, 0, 0], elo: 0, elo_low: -150, elo_high: 150, los: 0.5 },
        ],
        maps: [{ map: 'duel', repeats: 'once', pairs_played: 5, pairs_counted: 3, entrants: [{}, {}, {}] }],
      },
      matches: [
        match(0, 1, 2, 1, { blueBots: 'SIGSEGV', redBots: '2 exceptions', forfeit: 'red' }),
        match(2, 1, 2, 1, { repeats: 0 }),
      ],
    });
    const page = await openReport(context, url);
    const standings = await page.locator('#standings tr[data-entrant]').evaluateAll((trs) => trs.map((tr) => [...tr.cells].slice(0, 7).map((c) => c.textContent)));
    assert.deepEqual(standings, [
      ['1-2', 'b', 'bob/bot.so', '0', '0', '0', '4'],
      ['1-2', 'c', 'cy/bot.py', '0', '0', '0', '2'],
      ['3', 'a', 'ann/bot.so', '0', '0', '0', '0'],
    ]);
    assert.match(await page.locator('#standings-note').textContent(), /summary\.json also gives each one's elo/);
    const failures = await page.locator('#failures tr[data-entrant]').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(failures[0], ['b', '4', 'SIGSEGV: 3, memory limit: 1', '0', '0', '0 (0)', '0', '1']);
    assert.deepEqual(failures[1], ['c', '2', '—', '1', '1', '5 (2)', '1', '0']);
    // The head-to-head table in standings order.
    assert.deepEqual(await page.locator('#matrix tr').first().locator('th.name').allTextContents(), ['b', 'c', 'a']);
    assert.deepEqual(await matrixText(page), [['·', '2-0-2', '3-1-0'], ['2-0-2', '·', '3-0-1'], ['0-1-3', '1-0-3', '·']]);
    const pairings = await page.locator('#pairings tr').evaluateAll((trs) => trs.slice(1).map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(pairings[0], ['a', 'b', '0-1-3', '1 1 0 0 0', '-200.0', '[-400.0, -10.0]', '1.0%', '—', '']);
    assert.equal(pairings.length, 3);
    // Why W+T+L is less than the matches played.
    const counting = await page.locator('#counting').textContent();
    assert.match(counting, /5 pairs of matches played, 3 counted/);
    assert.match(counting, /2 repeated an earlier pair move for move/);
    assert.match(counting, /1 pair left out: a match of each failed/);
    assert.match(await page.locator('#maps tr').nth(1).textContent(), /once: repeated pairs counted once/);
    const played = await page.locator('#matches tr[data-index="0"] td').evaluateAll((tds) => tds.map((c) => c.textContent));
    assert.ok(played.includes('blue: SIGSEGV; red: 2 exceptions; red lost on time'), played.join(' | '));
    const repeat = page.locator('#matches tr[data-index="2"]');
    assert.equal(await repeat.getAttribute('class'), 'repeat');
    assert.ok((await repeat.locator('td').allTextContents()).includes('repeats #0: counted there'));
    assert.deepEqual(page.errors, []);
  });

  it('fills the head-to-head table from the pairings, by name or place, or else from the matches', async () => {
    const entrants = [entrant('x'), entrant('y'), entrant('z')];
    const cases = [
      ['pairings by name', { pairings: [{ a: 'x', b: 'y', wins: 3, ties: 1, losses: 2, elo: 50 }] }, []],
      ['pairings by place', { pairings: [{ a: 0, b: 1, wins: 3, ties: 1, losses: 2, elo: 50 }] }, []],
      // x wins twice and draws once as blue against y, y loses once as blue against x.
      ['matches', {}, [match(0, 0, 1, 1), match(1, 0, 1, 1), match(2, 0, 1, 0.5), match(3, 1, 0, 0), match(4, 2, 0, null)]],
    ];
    for (const [what, summary, matches] of cases) {
      const page = await openReport(context, writeReportPage(dir, 'pairs', {
        summary: { mode: 'round-robin', played: matches.length, planned: 6, failed: 0, entrants, ...summary }, matches,
      }));
      const expected = what === 'matches' ? '3-1-0' : '3-1-2';
      const mirrored = what === 'matches' ? '0-1-3' : '2-1-3';
      assert.deepEqual(await matrixText(page), [['·', expected, '—'], [mirrored, '·', '—'], ['—', '—', '·']], what);
      assert.equal(await page.locator('#matrix tr').nth(1).locator('td').nth(1).getAttribute('class'), 'win', what);
      if (what !== 'matches') {
        assert.equal(await page.locator('#matrix tr').nth(2).locator('td').nth(0).getAttribute('title'), 'Elo -50.0', what);
      }
      assert.deepEqual(page.errors, [], what);
      await page.close();
    }
  });

  it('says so in one message when the data is damaged or has no summary', async () => {
    const cases = [
      ['{"summary": {"mode": "ab"', /^The report's data is damaged: /],
      ['null', /^The report has no summary to show/],
      ['{"matches": []}', /^The report has no summary to show/],
      ['{"summary": [1, 2]}', /^The report has no summary to show/],
    ];
    for (const [data, message] of cases) {
      const page = await openReport(context, writeReportPage(dir, 'damaged', data), { shown: false });
      assert.match(await page.locator('#message').textContent(), message, data);
      assert.equal(await page.locator('#message').isVisible(), true, data);
      assert.equal(await page.locator('#standings tr').count(), 0, data);
      assert.deepEqual(page.errors, [], data);
      await page.close();
    }
  });
});

// What bots write to their output, recorded in a replay (format version 2), in the page: the
// decoded lines are the export's botLog entries, and the log view shows each beside its
// bot's turn under its name, only the followed bot's while one is followed.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFileSync, writeFileSync } from 'node:fs';
import { runIn } from './support/arena.mjs';
import {
  buildFile, cleanups, emptyViewerUrl, isTeamColour, openModulePage, openPage, savePicture, scratch, startBrowser,
} from './support/browser.mjs';
import { BOT_TURN, RecordWriter, TEAM_BLUE, TEAM_RED, replayFile } from './support/replay-bytes.mjs';

const onEnd = cleanups();
let context;
let replayPath;
const BOT_JOIN = 1;
const BOT_TOUCHED = 7;
const ACT_MOVE = 2;
const ACT_TALK = 5;
const NOT_UTF8 = Buffer.from([0x62, 0x32, 0x20, 0xff, 0x21]); // "b2 ", a stray byte, "!"

// Bots alpha (blue) and beta (red) play three cycles; c.so was refused at joining and only
// ever wrote at its join call.
function recording() {
  return new RecordWriter()
    .match({
      rows: ['######', '#....#', '######'], blueSpawns: [[1, 1]], redSpawns: [[4, 1]],
      bots: [{ id: 1, file: './Bots/a.so' }, { id: 2, file: './Bots/b.so' }, { id: 3, file: './Bots/c.so' }],
    })
    .botCall({ bot: 2, command: BOT_JOIN, answer: 1, answerArgs: [0, 77, 0, 0, 0, 0, 0] }).botLog(2, 'joining team 77')
    .botCall({ bot: 0, command: BOT_JOIN, answer: 1, answerArgs: [0, TEAM_BLUE, 0, 0, 0, 0, 0], answerText: 'alpha' })
    .botLog(0, '\uFEFFalpha ready') // a leading byte order mark is part of the line
    .started([{ bot: 0, name: 'alpha', team: TEAM_BLUE, x: 1, y: 1 }, { bot: 1, name: 'beta', team: TEAM_RED, x: 4, y: 1 }])
    .cycleEnd(0, [[0, { x: 1, y: 1, life: 5 }], [1, { x: 4, y: 1, life: 5 }]])
    .botCall({ bot: 0, command: BOT_TURN, answer: ACT_MOVE, answerArgs: [2, 1, 1, 0, 0, 0, 0] })
    .botLog(0, 'a1 one').botLog(0, 'a1 two')
    .botCall({ bot: 1, command: BOT_TURN, answer: ACT_TALK, answerText: 'hey' })
    .botLog(1, 'b1 <b>not bold</b>')
    .message('beta: hey')
    .cycleEnd(1, [[0, { x: 2, y: 1, fx: 1, life: 5 }]])
    .botCall({ bot: 0, command: BOT_TURN, answer: ACT_MOVE, answerArgs: [2, 1, 1, 0, 0, 0, 0] })
    .botCall({ bot: 1, command: BOT_TURN, answer: ACT_TALK, answerText: 'hey' })
    .repeatedCall(1).botLog(1, NOT_UTF8)
    .cycleEnd(2)
    .botCall({ bot: 0, command: BOT_TURN, answer: 7 })
    .cycleEnd(3)
    .end(1)
    .botCall({ bot: 0, command: BOT_TOUCHED }).botLog(0, 'alpha done');
}

const line = (bot, file, text) => ({ kind: 'botLog', bot, file, text });
// The log of each cycle the export must hold.
const expectedLogs = [
  [line(null, './Bots/c.so', 'joining team 77'), line(0, './Bots/a.so', '\uFEFFalpha ready')],
  [line(0, './Bots/a.so', 'a1 one'), line(0, './Bots/a.so', 'a1 two'), { kind: 'talk', bot: 1, text: 'hey' },
    line(1, './Bots/b.so', 'b1 <b>not bold</b>'), { kind: 'message', bot: null, text: 'beta: hey' }],
  [{ kind: 'talk', bot: 1, text: 'hey' }, { kind: 'talk', bot: 1, text: 'hey' }, line(1, './Bots/b.so', 'b2 \uFFFD!')],
  [line(0, './Bots/a.so', 'alpha done')], // written at the match's end: the last cycle's
];

before(async () => {
  const dir = scratch(onEnd);
  replayPath = path.join(dir, 'logs.replay');
  writeFileSync(replayPath, replayFile(recording().buffer()));
  context = await startBrowser(onEnd);
});
after(() => onEnd.run());

// The log lines on the page: [text, bot index or null] for bot output, [text] for the rest.
function shownLog(page) {
  return page.locator('#log-lines li').evaluateAll((items) => items.map((li) => (li.classList.contains('log-botLog')
    ? [li.textContent, li.dataset.bot === '' ? null : Number(li.dataset.bot), getComputedStyle(li.querySelector('.log-bot')).color]
    : [li.textContent])));
}

const rgb = (css) => css.match(/\d+/g).slice(0, 3).map(Number);

describe('bot output in a replay file', () => {
  it('decodes into botLog entries of the cycle each line was written in', async () => {
    const page = await openModulePage(context, { 'logs.replay': replayPath });
    const decoded = await page.evaluate(async () => {
      const { decodeReplayFile } = await import('/src/replayFile.js');
      const bytes = new Uint8Array(await (await fetch('/files/logs.replay')).arrayBuffer());
      return JSON.stringify(await decodeReplayFile(bytes));
    });
    assert.equal(JSON.stringify(JSON.parse(decoded).cycles.map((c) => c.log)), JSON.stringify(expectedLogs));
    // The host's own reader says the same, field for field.
    const dir = path.dirname(replayPath);
    runIn(dir, buildFile('arena/varnok-replay'), ['export', 'logs.replay', '--json', 'logs.json']);
    assert.equal(decoded, JSON.stringify(JSON.parse(readFileSync(path.join(dir, 'logs.json'), 'utf8'))));
    assert.deepEqual(page.errors, []);
  });

  it('shows each line beside its bot\'s turn under its name, in its team colour, only the followed bot\'s', async () => {
    const page = await openPage(context, emptyViewerUrl());
    await page.setInputFiles('#file', replayPath);
    await page.waitForFunction(() => window.varnokViewer.cycleCount === 4);
    await page.evaluate(() => window.varnokViewer.seek(2));
    const all = await shownLog(page);
    assert.deepEqual(all.map((l) => l.slice(0, 2)), [
      ['0  ./Bots/c.so › joining team 77', null], ['0  alpha › \uFEFFalpha ready', 0],
      ['1  alpha › a1 one', 0], ['1  alpha › a1 two', 0], ['1  [talk] beta: hey'],
      ['1  beta › b1 <b>not bold</b>', 1], ['1  beta: hey'],
      ['2  [talk] beta: hey'], ['2  [talk] beta: hey'], ['2  beta › b2 \uFFFD!', 1],
    ]);
    for (const [, bot, colour] of all.filter((l) => l.length === 3 && l[1] !== null)) {
      assert.ok(isTeamColour[bot === 0 ? 'blue' : 'red'](rgb(colour)), `bot ${bot} in ${colour}`);
    }
    assert.equal(await page.locator('#log-lines b').count(), 0, 'bot output is text, never markup');
    await page.locator('aside').screenshot({ path: savePicture('bot-log.png') });

    // Following beta: its output and every message and talk line; alpha's and c's output go.
    await page.locator('#bots li').nth(1).click();
    assert.deepEqual((await shownLog(page)).map((l) => l[0]), [
      '1  [talk] beta: hey', '1  beta › b1 <b>not bold</b>', '1  beta: hey',
      '2  [talk] beta: hey', '2  [talk] beta: hey', '2  beta › b2 \uFFFD!',
    ]);
    assert.match(await page.locator('#log-note').textContent(), /^6 lines; bot output of beta only$/);
    await page.evaluate(() => window.varnokViewer.seek(1));
    assert.deepEqual((await shownLog(page)).map((l) => l[0]).at(-2), '1  beta › b1 <b>not bold</b>');
    // Letting go shows everybody's output again.
    await page.keyboard.press('Escape');
    assert.equal((await shownLog(page)).length, 7);
    assert.deepEqual(page.errors, []);
  });
});

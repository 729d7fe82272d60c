// The match model without a browser: the indexes that make a cycle one lookup, and the
// checks that turn a bad file into a message.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  MatchError, botLabels, describeAction, describeStatus, lastAction, parseMatchText,
} from '../src/match.js';

const bot = (x, extra = {}) => ({ x, y: 1, fx: 1, fy: 0, life: 100, grenades: 3, alive: true, exit: null, action: null, ...extra });
const move = { name: 'move', args: [1, 1, 1, 0, 0, 0, 0], text: '' };
const cycle = (n, bots, log = []) => ({ cycle: n, bots, grenades: [], shots: [], blasts: [], dead: [], log });

// Two bots, four cycles: a acts at 1 and 3, b only at 1 and is killed at 2.
function tiny() {
  return {
    format: 'varnok-replay-export',
    version: 1,
    map: { width: 4, height: 3, rows: ['####', '#..#', '####'] },
    bots: [{ name: 'a', team: 'blue' }, { name: 'b', team: 'red' }],
    cycles: [
      cycle(0, [bot(1), bot(2)]),
      cycle(1, [bot(1, { action: move }), bot(2, { action: move })],
        [{ kind: 'talk', bot: 0, text: 'hi' }, { kind: 'message', bot: null, text: 'b HIT BY a' }]),
      cycle(2, [bot(1), bot(2, { alive: false, exit: 'killed', life: 0 })]),
      cycle(3, [bot(1, { action: move }), bot(2, { alive: false, exit: 'killed', life: 0 })],
        [{ kind: 'botLog', bot: 0, text: 'done' }]),
    ],
    result: 'blue',
    resultLines: ['GAME OVER - BLUE TEAM WIN'],
    truncated: false,
  };
}

describe('the match model', () => {
  it('knows, for every cycle, the log so far, each bot\'s latest action and how it left', () => {
    const match = parseMatchText(JSON.stringify(tiny()));
    assert.deepEqual(Array.from(match.logEnd), [0, 2, 2, 3]);
    assert.deepEqual(match.log.slice(0, match.logEnd[2]).map((e) => [e.cycle, e.text]), [[1, 'hi'], [1, 'b HIT BY a']]);
    const latest = (n, i) => lastAction(match, n, i)?.cycle ?? null;
    assert.deepEqual([0, 1, 2, 3].map((n) => [latest(n, 0), latest(n, 1)]), [[null, null], [1, 1], [1, 1], [3, 1]]);
    assert.deepEqual([1, 2, 3].map((n) => describeStatus(match, n, 1)), ['alive', 'killed in cycle 2', 'killed in cycle 2']);
  });

  it('tells bots of one name apart by their place in turn order, and leaves other names alone', () => {
    assert.deepEqual(botLabels(['korvid', 'zed', 'korvid', 'korvid #2', 'korvid']),
      ['korvid #1', 'zed', 'korvid #2', 'korvid #2', 'korvid #3']);
    const match = parseMatchText(JSON.stringify({ ...tiny(), bots: [{ name: 'a', team: 'blue' }, { name: 'a', team: 'red' }] }));
    assert.deepEqual(match.bots.map((b) => b.label), ['a #1', 'a #2']);
  });

  it('says what a bot left out of play is: out but still blocking when it quit or failed', () => {
    const m = tiny();
    m.cycles[2].bots[1] = bot(2, { alive: false, exit: 'failed', life: 100 });
    m.cycles[3].bots[1] = bot(2, { alive: false, exit: 'failed', life: 100 });
    const match = parseMatchText(JSON.stringify(m));
    assert.equal(describeStatus(match, 3, 1), 'out: failed in cycle 2, its cell still blocks');
  });

  it('puts actions in words', () => {
    const cases = [
      [{ name: 'move', args: [32, 23, -1, -1, 0, 0, 0] }, 'moves to 32,23 facing up-left'],
      [{ name: 'move', args: [4, 5, 1, 0, 0, 0, 0] }, 'moves to 4,5 facing right'],
      [{ name: 'move', args: [4, 5, 0, 0, 0, 0, 0] }, 'moves to 4,5'],
      [{ name: 'move', args: [4, 5, 7, -3, 0, 0, 0] }, 'moves to 4,5 facing 7,-3'],
      [{ name: 'fire', args: [0, 0, 0, 0, 0, 0, 0] }, 'fires'],
      [{ name: 'grenade', args: [3, 0, 0, 0, 0, 0, 0] }, 'throws a grenade 3 cells'],
      [{ name: 'grenade', args: [1, 0, 0, 0, 0, 0, 0] }, 'throws a grenade 1 cell'],
      [{ name: 'wait', args: [] }, 'waits'],
      [{ name: 'quit', args: [] }, 'quits'],
      [{ name: 'talk', args: [], text: 'go left' }, 'says: go left'],
      [{ name: 'teamTalk', args: [], text: 'cover me' }, 'tells the team: cover me'],
      [{ name: 'other', args: [99, 1] }, 'gives an answer the host ignores (other 99 1)'],
    ];
    for (const [action, words] of cases) assert.equal(describeAction(action), words, JSON.stringify(action));
  });

  // Each: how the file is spoiled, and what the message must say.
  const spoiled = [
    ['a byte order mark is fine', (m) => '\uFEFF' + JSON.stringify(m), null],
    ['cycle numbers out of step', (m) => { m.cycles[2].cycle = 5; }, /cycles\[2\]\.cycle is 5 where 2 was expected/],
    ['a bot missing from a cycle', (m) => { m.cycles[1].bots.pop(); }, /cycles\[1\]\.bots has 1 bots where the match has 2/],
    ['a log line naming no bot of the match', (m) => { m.cycles[3].log[0].bot = 2; }, /cycles\[3\]\.log\[0\]\.bot is not a bot of the match/],
    ['a shot that is not a cell', (m) => { m.cycles[1].shots = [[1]]; }, /cycles\[1\]\.shots\[0\] is not a cell/],
    ['an action without arguments', (m) => { m.cycles[1].bots[0].action = { name: 'fire' }; }, /cycles\[1\]\.bots\[0\]\.action\.args is not a list/],
    ['a map too large to draw', (m) => { m.map.width = 5000; }, /size 5000 x 3 is outside 1 to 4096/],
    ['a JSON list', () => '[1, 2]', /not a Varnok match export/],
    ['life that is no number', (m) => { m.cycles[0].bots[0].life = '100'; }, /cycles\[0\]\.bots\[0\]\.life is not a number/],
  ];
  for (const [what, spoil, why] of spoiled) {
    it(`reads a file with ${what}`, () => {
      const m = tiny();
      const text = spoil(m) ?? JSON.stringify(m);
      if (why === null) {
        assert.equal(parseMatchText(text).cycles.length, 4);
      } else {
        assert.throws(() => parseMatchText(text), (e) => e instanceof MatchError && why.test(e.message));
      }
    });
  }
});

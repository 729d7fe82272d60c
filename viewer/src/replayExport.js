// Turns a replay's records into the object `varnok-replay export` writes as JSON, field for
// field and in the same order, so a replay file opened in the page and its export show the
// same match through the same code.

const CELL_WALL = 0x100;
const TEAM_BLUE = 512;
const BOT_TURN = 3;
const RENDER_TEXT = 3;
const ACTION_NAMES = { 2: 'move', 3: 'fire', 4: 'teamTalk', 5: 'talk', 6: 'grenade', 7: 'wait', 8: 'quit' };
const ACT_TEAM_TALK = 4;
const ACT_TALK = 5;
const EXITS = [null, 'killed', 'quit', 'rejected', 'failed'];
const RESULTS = ['none', 'blue', 'red', 'tie'];
const KILLED = 1;
// What the host reads of an answer's text: up to the first NUL, at most this many bytes.
const HOST_TEXT_BYTES = 1023;

// Bytes that are not UTF-8 become U+FFFD, as in the export; a leading BOM stays a character.
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
const decode = (bytes) => utf8.decode(bytes);

function hostText(bytes) {
  const limit = Math.min(bytes.length, HOST_TEXT_BYTES);
  const nul = bytes.subarray(0, limit).indexOf(0);
  return decode(bytes.subarray(0, nul < 0 ? limit : nul));
}

function mapRows(match) {
  const rows = [];
  const row = new Array(match.width);
  for (let y = 0; y < match.height; y++) {
    for (let x = 0; x < match.width; x++) row[x] = match.cells[y * match.width + x] & CELL_WALL ? '#' : '.';
    rows.push(row.join(''));
  }
  return rows;
}

// The cells where bots died, ordered by x then y and each once, as the export lists them.
class DeadCells {
  constructor() {
    this.cells = [];
  }

  add(x, y) {
    let at = 0;
    while (at < this.cells.length && (this.cells[at][0] < x || (this.cells[at][0] === x && this.cells[at][1] < y))) at++;
    const there = this.cells[at];
    if (there === undefined || there[0] !== x || there[1] !== y) this.cells.splice(at, 0, [x, y]);
  }

  list() {
    return this.cells.map((c) => [c[0], c[1]]);
  }
}

// records: the match record first (readRecords' list); truncated: the file ended before the
// recording did.
export function buildExport(records, truncated) {
  const match = records[0];
  const started = records.find((r) => r.kind === 'started') ?? null;
  const end = records.findLast((r) => r.kind === 'end') ?? null;
  const players = started === null ? [] : started.players;
  const playerOf = new Array(match.bots.length).fill(-1); // bot index -> player index
  players.forEach((p, i) => { playerOf[p.bot] = i; });

  const out = {
    format: 'varnok-replay-export',
    version: 1,
    seed: match.seed,
    settings: { sharedTime: match.sharedTime, renderingSpeed: match.renderingSpeed, cycleLimit: match.cycleLimit },
    rules: { ...match.rules },
    map: { id: match.mapId, width: match.width, height: match.height, file: decode(match.mapFile), rows: mapRows(match) },
    bots: players.map((p) => ({
      id: match.bots[p.bot].id, file: decode(match.bots[p.bot].file), name: decode(p.name),
      team: p.team === TEAM_BLUE ? 'blue' : 'red', spawn: [p.x, p.y],
    })),
    cycles: [],
  };

  let actions = [];
  let shots = [];
  let blasts = [];
  let log = [];
  let turnsBegan = false;
  let ended = false;
  const resetCycle = () => {
    actions = new Array(players.length).fill(null);
    shots = [];
    blasts = [];
    log = [];
    turnsBegan = false;
  };
  resetCycle();
  const dead = new DeadCells();
  const exits = new Array(players.length).fill(0);
  const failures = new Array(players.length).fill(''); // why a player's call failed for good
  for (const record of records) {
    switch (record.kind) {
    case 'botCall': {
      const player = playerOf[record.bot];
      if (player < 0) break;
      if (record.failure.length > 0) failures[player] = decode(record.failure);
      if (record.command !== BOT_TURN) break;
      turnsBegan = true;
      if (record.failure.length > 0) {
        // No answer: the bot is out, and why.
        actions[player] = { name: 'failed', args: new Array(7).fill(0), text: '', reason: failures[player] };
        break;
      }
      if (record.threw) {
        // The host carries out the command the bot left, with its arguments cleared.
        actions[player] = { name: ACTION_NAMES[record.answerCommand] ?? 'other', args: new Array(7).fill(0), text: '', threw: true };
        break;
      }
      const said = hostText(record.answerText);
      actions[player] = { name: ACTION_NAMES[record.answerCommand] ?? 'other', args: record.answerArgs.slice(), text: said };
      const talk = record.answerCommand === ACT_TALK || record.answerCommand === ACT_TEAM_TALK;
      if (talk && match.rules.chat !== 0) {
        log.push({ kind: record.answerCommand === ACT_TALK ? 'talk' : 'teamTalk', bot: player, text: said });
      }
      break;
    }
    case 'botLog': {
      const player = playerOf[record.bot];
      const entry = { kind: 'botLog', bot: player < 0 ? null : player, file: decode(match.bots[record.bot].file), text: decode(record.text) };
      // What bots write during the calls of the match's end belongs to the last cycle.
      if (ended && out.cycles.length > 0) out.cycles[out.cycles.length - 1].log.push(entry);
      else log.push(entry);
      break;
    }
    case 'end':
      ended = true;
      break;
    case 'render':
      if (record.command === RENDER_TEXT) log.push({ kind: 'message', bot: null, text: decode(record.text) });
      break;
    case 'shot':
      // Blast rays come before the turns of their cycle, bullets during them.
      (turnsBegan ? shots : blasts).push([record.x, record.y]);
      break;
    case 'cycleEnd': {
      const bots = record.players.map((p, i) => {
        if (p.exit === KILLED && exits[i] !== KILLED) dead.add(p.x, p.y);
        exits[i] = p.exit;
        const state = {
          x: p.x, y: p.y, fx: p.fx, fy: p.fy, life: p.life, grenades: p.grenades, alive: p.exit === 0,
          exit: EXITS[p.exit], action: actions[i],
        };
        if (state.exit === 'failed' && failures[i] !== '') state.reason = failures[i];
        return state;
      });
      out.cycles.push({
        cycle: record.cycle, bots, grenades: record.grenades.map((g) => [g[0], g[1]]), shots, blasts,
        dead: dead.list(), log,
      });
      resetCycle();
      break;
    }
    default:
      break;
    }
  }

  out.result = end === null ? null : RESULTS[end.result];
  out.resultLines = [];
  if (end !== null && end.cycleLimitReached) out.resultLines.push('Cycle limit reached');
  if (end !== null) {
    const names = { 1: 'GAME OVER - BLUE TEAM WIN', 2: 'GAME OVER - RED TEAM WIN' };
    out.resultLines.push(names[end.result] ?? 'GAME OVER - TIE');
  }
  out.truncated = end === null || truncated;
  return out;
}

// The match model: reads the JSON that `varnok-replay export` writes, checks every field the
// viewer uses (files are untrusted: a damaged or foreign file must end in one clear message,
// never an exception while drawing), and builds the indexes that make any cycle one lookup.

export const EXPORT_FORMAT = 'varnok-replay-export';
export const EXPORT_VERSION = 1;
export const MAX_MAP_SIDE = 4096;

export class MatchError extends Error {}

// Turns the text of a match export into a match, or throws a MatchError saying what is wrong with it.
export function parseMatchText(text) {
  const start = text.replace(/^\uFEFF/, '').trimStart();
  if (start.length === 0) throw new MatchError('the file is empty');
  if (start[0] !== '{' && start[0] !== '[') {
    throw new MatchError('this is neither a Varnok replay file nor a match export (it does not start as JSON)');
  }
  let data;
  try {
    data = JSON.parse(start);
  } catch (e) {
    throw new MatchError(`the JSON is damaged or cut short (${e.message})`);
  }
  return readMatch(data);
}

function fail(where, what) {
  throw new MatchError(`${where} ${what}`);
}

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

function int(v, where) {
  if (!Number.isInteger(v)) fail(where, 'is not a whole number');
  return v;
}

function num(v, where) {
  if (typeof v !== 'number' || !Number.isFinite(v)) fail(where, 'is not a number');
  return v;
}

function str(v, where) {
  if (typeof v !== 'string') fail(where, 'is not a string');
  return v;
}

function arr(v, where) {
  if (!Array.isArray(v)) fail(where, 'is not a list');
  return v;
}

function cells(v, where) {
  arr(v, where);
  for (let i = 0; i < v.length; i++) {
    const c = v[i];
    if (!Array.isArray(c) || c.length !== 2 || !Number.isInteger(c[0]) || !Number.isInteger(c[1])) {
      fail(`${where}[${i}]`, 'is not a cell [x, y]');
    }
  }
  return v;
}

function readMap(m) {
  if (!isObject(m)) fail('map', 'is missing');
  const width = int(m.width, 'map.width');
  const height = int(m.height, 'map.height');
  if (width < 1 || height < 1 || width > MAX_MAP_SIDE || height > MAX_MAP_SIDE) {
    fail('map', `size ${width} x ${height} is outside 1 to ${MAX_MAP_SIDE}`);
  }
  const rows = arr(m.rows, 'map.rows');
  if (rows.length !== height) fail('map.rows', `has ${rows.length} rows for a height of ${height}`);
  rows.forEach((r, y) => {
    if (str(r, `map.rows[${y}]`).length !== width) fail(`map.rows[${y}]`, `is not ${width} characters long`);
  });
  return { width, height, rows, id: m.id ?? null, file: typeof m.file === 'string' ? m.file : '' };
}

function readBots(list) {
  const bots = arr(list, 'bots').map((b, i) => {
    if (!isObject(b)) fail(`bots[${i}]`, 'is not an object');
    return {
      name: str(b.name, `bots[${i}].name`),
      team: str(b.team, `bots[${i}].team`),
      file: typeof b.file === 'string' ? b.file : '',
    };
  });
  botLabels(bots.map((b) => b.name)).forEach((label, i) => { bots[i].label = label; });
  return bots;
}

// What each bot is called wherever it is shown: its name, or "name #k" when k-1 bots
// before it in turn order share the name. varnok-replay makes the same labels.
export function botLabels(names) {
  const total = new Map();
  for (const name of names) total.set(name, (total.get(name) ?? 0) + 1);
  const seen = new Map();
  return names.map((name) => {
    const k = (seen.get(name) ?? 0) + 1;
    seen.set(name, k);
    return total.get(name) > 1 ? `${name} #${k}` : name;
  });
}

function readAction(a, where) {
  if (a === null) return null;
  if (!isObject(a)) fail(where, 'is not an object or null');
  str(a.name, `${where}.name`);
  arr(a.args, `${where}.args`).forEach((v, k) => num(v, `${where}.args[${k}]`));
  if (a.text !== undefined) str(a.text, `${where}.text`);
  if (a.reason !== undefined) str(a.reason, `${where}.reason`);
  return a;
}

function readBotState(s, where) {
  if (!isObject(s)) fail(where, 'is not an object');
  int(s.x, `${where}.x`);
  int(s.y, `${where}.y`);
  num(s.fx, `${where}.fx`);
  num(s.fy, `${where}.fy`);
  num(s.life, `${where}.life`);
  num(s.grenades, `${where}.grenades`);
  if (typeof s.alive !== 'boolean') fail(`${where}.alive`, 'is not true or false');
  if (s.exit !== null && typeof s.exit !== 'string') fail(`${where}.exit`, 'is not a string or null');
  if (s.reason !== undefined) str(s.reason, `${where}.reason`);
  readAction(s.action, `${where}.action`);
  return s;
}

function readCycle(c, n, botCount) {
  const where = `cycles[${n}]`;
  if (!isObject(c)) fail(where, 'is not an object');
  if (c.cycle !== n) fail(`${where}.cycle`, `is ${JSON.stringify(c.cycle)} where ${n} was expected`);
  const bots = arr(c.bots, `${where}.bots`);
  if (bots.length !== botCount) fail(`${where}.bots`, `has ${bots.length} bots where the match has ${botCount}`);
  bots.forEach((s, i) => readBotState(s, `${where}.bots[${i}]`));
  for (const key of ['grenades', 'shots', 'blasts', 'dead']) cells(c[key], `${where}.${key}`);
  arr(c.log, `${where}.log`).forEach((e, k) => {
    const at = `${where}.log[${k}]`;
    if (!isObject(e)) fail(at, 'is not an object');
    str(e.kind, `${at}.kind`);
    str(e.text, `${at}.text`);
    if (e.bot !== null && !(Number.isInteger(e.bot) && e.bot >= 0 && e.bot < botCount)) {
      fail(`${at}.bot`, 'is not a bot of the match');
    }
  });
  return c;
}

// Checks a parsed export and returns the match model; throws MatchError when it is not one.
export function readMatch(data) {
  if (!isObject(data) || data.format !== EXPORT_FORMAT) {
    throw new MatchError('this is not a Varnok match export (its "format" is not "' + EXPORT_FORMAT + '")');
  }
  if (data.version !== EXPORT_VERSION) {
    throw new MatchError(`export version ${JSON.stringify(data.version)} is not one this viewer reads (${EXPORT_VERSION})`);
  }
  const map = readMap(data.map);
  const bots = readBots(data.bots);
  const cycles = arr(data.cycles, 'cycles');
  if (cycles.length === 0) fail('cycles', 'is empty: the match has no cycle to show');
  cycles.forEach((c, n) => readCycle(c, n, bots.length));
  const resultLines = Array.isArray(data.resultLines) ? data.resultLines.filter((l) => typeof l === 'string') : [];
  return {
    seed: data.seed ?? null,
    map,
    bots,
    cycles,
    result: typeof data.result === 'string' ? data.result : null,
    resultLines,
    truncated: data.truncated === true,
    ...indexLog(cycles),
    ...indexBots(cycles, bots.length),
  };
}

// All log lines in one list, and for each cycle where its lines end: the log up to cycle n
// is log.slice(0, logEnd[n]), with no walk over earlier cycles.
function indexLog(cycles) {
  const log = [];
  const logEnd = new Uint32Array(cycles.length);
  cycles.forEach((c, n) => {
    for (const e of c.log) {
      log.push({ cycle: n, kind: e.kind, bot: e.bot, text: e.text, file: typeof e.file === 'string' ? e.file : '' });
    }
    logEnd[n] = log.length;
  });
  return { log, logEnd, logViews: new Map() };
}

// The log as shown while bot i is followed (-1: none): every message and talk line, but of
// the bots' own output only bot i's. Made on first use and kept, in the same form as the
// whole log.
export function logFor(match, i) {
  if (i < 0) return match;
  let view = match.logViews.get(i);
  if (view === undefined) {
    const log = [];
    const logEnd = new Uint32Array(match.logEnd.length);
    let k = 0;
    match.logEnd.forEach((end, n) => {
      for (; k < end; k++) {
        const e = match.log[k];
        if (e.kind !== 'botLog' || e.bot === i) log.push(e);
      }
      logEnd[n] = log.length;
    });
    view = { log, logEnd };
    match.logViews.set(i, view);
  }
  return view;
}

// For each cycle and bot, the cycle of its latest action (-1: none yet), and the cycle each
// bot left play (-1: never), so the panel shows both at any cycle without a search.
function indexBots(cycles, botCount) {
  const lastActionAt = new Int32Array(cycles.length * botCount);
  const leftAt = new Int32Array(botCount).fill(-1);
  const last = new Int32Array(botCount).fill(-1);
  cycles.forEach((c, n) => {
    c.bots.forEach((s, i) => {
      if (s.action !== null) last[i] = n;
      if (!s.alive && leftAt[i] < 0) leftAt[i] = n;
    });
    lastActionAt.set(last, n * botCount);
  });
  return { lastActionAt, leftAt };
}

// The bots at cycle n as the scripting interface gives them.
export function botsAt(match, n) {
  return match.cycles[n].bots.map((s, i) => ({
    name: match.bots[i].name,
    label: match.bots[i].label,
    file: match.bots[i].file,
    team: match.bots[i].team,
    x: s.x,
    y: s.y,
    life: s.life,
    alive: s.alive,
  }));
}

// The latest action of bot i at or before cycle n, with the cycle it was given in.
export function lastAction(match, n, i) {
  const at = match.lastActionAt[n * match.bots.length + i];
  return at < 0 ? null : { cycle: at, action: match.cycles[at].bots[i].action };
}

const FACINGS = new Map([
  ['0,-1', 'up'], ['1,-1', 'up-right'], ['1,0', 'right'], ['1,1', 'down-right'],
  ['0,1', 'down'], ['-1,1', 'down-left'], ['-1,0', 'left'], ['-1,-1', 'up-left'],
]);

// A facing (dx, dy) in words; y grows downward as on the map.
export function describeFacing(dx, dy) {
  return FACINGS.get(`${dx},${dy}`) ?? `${dx},${dy}`;
}

// One line describing an action in words: "moves to 32,23 facing up-left", "fires",
// "throws a grenade 3 cells", "says: hello"; a call that threw or failed says so.
export function describeAction(action) {
  if (action.name === 'failed') return `failed (${action.reason ?? 'no reason recorded'}): out of the match`;
  if (action.threw === true) return `threw an exception; the host carried out what it left: ${describeAnswer(action)}`;
  return describeAnswer(action);
}

function describeAnswer(action) {
  const [a0 = 0, a1 = 0, a2 = 0, a3 = 0] = action.args;
  switch (action.name) {
    case 'move': {
      const facing = a2 === 0 && a3 === 0 ? '' : ` facing ${describeFacing(a2, a3)}`;
      return `moves to ${a0},${a1}${facing}`;
    }
    case 'fire': return 'fires';
    case 'grenade': return `throws a grenade ${a0} ${a0 === 1 ? 'cell' : 'cells'}`;
    case 'wait': return 'waits';
    case 'quit': return 'quits';
    case 'talk': return `says: ${action.text ?? ''}`;
    case 'teamTalk': return `tells the team: ${action.text ?? ''}`;
    default: return `gives an answer the host ignores (${[action.name, ...action.args].join(' ')})`;
  }
}

// Bots that left play but whose cell still blocks (quit or failed) stay on the map.
export const standsOnMap = (s) => s.alive || s.exit === 'quit' || s.exit === 'failed';

// How a bot stands at cycle n: "alive", or how and when it left.
export function describeStatus(match, n, i) {
  const s = match.cycles[n].bots[i];
  if (s.alive) return 'alive';
  const how = (s.exit ?? 'out') + (typeof s.reason === 'string' && s.reason !== '' ? ` (${s.reason})` : '');
  const at = match.leftAt[i];
  const when = at >= 0 ? ` in cycle ${at}` : '';
  return standsOnMap(s) ? `out: ${how}${when}, its cell still blocks` : `${how}${when}`;
}

// The sentence for the end of the match.
export function describeResult(match) {
  const names = { blue: 'Blue team wins', red: 'Red team wins', tie: 'Tie' };
  if (match.result === null) {
    return match.truncated ? 'The recording ends early: no result' : 'No result';
  }
  return names[match.result] ?? `Result: ${match.result}`;
}

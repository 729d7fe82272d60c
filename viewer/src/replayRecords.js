// The records inside a replay file's inflated stream, read with the checks varnok-replay
// makes: a kind byte, LEB128 varints (signed ones zigzag-coded), texts as a length and
// bytes, lists as a count and items. Every count, index and value is checked against what
// the records before it allow, so a damaged file ends in one MatchError, never a bad read.

import { MatchError } from './match.js';

const MAX_TEXT_BYTES = 1024;
const MAX_PATH_BYTES = 65536;
const MAX_BOT_LOG_BYTES = 4096;
const MAX_FAILURE_BYTES = 256;
const MAX_MAP_CELLS = 16777216;
const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

export const RecordKind = Object.freeze({
  match: 1, started: 2, botCall: 3, repeatedCall: 4, render: 5, shot: 6, cycleEnd: 7, end: 8,
  rendererFailure: 9, botLog: 10,
});

// Reads fields from data at a position and fails softly: `ended` when the data stops
// inside a field, `bad` (with `why`) when a value cannot be; the first failure sticks.
class Cursor {
  constructor(data, position) {
    this.data = data;
    this.position = position;
    this.ended = false;
    this.bad = false;
    this.why = '';
  }

  ok() { return !this.ended && !this.bad; }

  fail(reason) {
    if (this.ok()) {
      this.bad = true;
      this.why = reason;
    }
  }

  // A varint as a Number up to 7 bytes (exact), as a BigInt past that; 0 after a failure.
  raw() {
    const { data } = this;
    let value = 0;
    let scale = 1;
    for (let shift = 0; this.ok(); shift += 7) {
      if (this.position >= data.length) {
        this.ended = true;
        return 0;
      }
      const byte = data[this.position++];
      if (shift === 49) return this.rawBig(BigInt(value), byte);
      value += (byte & 0x7f) * scale;
      if ((byte & 0x80) === 0) return value;
      scale *= 128;
    }
    return 0;
  }

  // The varint's bytes past the seventh; at most ten bytes make 64 bits.
  rawBig(low, firstByte) {
    let value = low;
    let byte = firstByte;
    for (let shift = 49; ; shift += 7) {
      if (shift === 63 && byte > 1) {
        this.fail('a number is too long');
        return 0;
      }
      value |= BigInt(byte & 0x7f) << BigInt(shift);
      if ((byte & 0x80) === 0) return value;
      if (this.position >= this.data.length) {
        this.ended = true;
        return 0;
      }
      byte = this.data[this.position++];
    }
  }

  unsigned() {
    return Number(this.raw());
  }

  signed() {
    const raw = this.raw();
    if (typeof raw === 'bigint') return Number((raw >> 1n) ^ -(raw & 1n));
    return raw % 2 === 0 ? raw / 2 : -(raw + 1) / 2;
  }

  int32() {
    const value = this.signed();
    if (value < INT32_MIN || value > INT32_MAX) this.fail('a value is out of range');
    return value;
  }

  bounded(limit, what) {
    const value = this.unsigned();
    if (this.ok() && value > limit) this.fail(`${what} is out of range`);
    return value;
  }

  // A count of items each at least one byte long: never more than the bytes left. More is
  // either data cut short or nonsense, which cannot be told apart yet.
  count() {
    const value = this.unsigned();
    if (this.ok() && value > this.data.length - this.position) this.ended = true;
    return value;
  }

  // The bytes of a text (a view into data).
  text(limit) {
    const length = this.unsigned();
    if (!this.ok()) return EMPTY;
    if (length > limit) {
      this.fail('a text is too long');
      return EMPTY;
    }
    if (length > this.data.length - this.position) {
      this.ended = true;
      return EMPTY;
    }
    const bytes = this.data.subarray(this.position, this.position + length);
    this.position += length;
    return bytes;
  }

  state() {
    return {
      x: this.int32(), y: this.int32(), fx: this.int32(), fy: this.int32(), life: this.int32(),
      grenades: this.int32(), exit: this.bounded(4, 'a player\'s exit'),
    };
  }

  args() {
    const args = new Array(7);
    for (let k = 0; k < 7; k++) args[k] = this.int32();
    return args;
  }
}

const EMPTY = new Uint8Array(0);

// Decodes records one at a time, keeping what later records are checked against.
export class RecordDecoder {
  constructor(version) {
    this.version = version;
    this.match = null;
    this.started = false;
    this.botCount = 0;
    this.cellCount = 0;
    this.playerCount = 0;
    this.lastCalls = [];
    this.lastStates = [];
    this.loggingBot = -1; // the bot whose call the next log line may follow
    this.commit = null;
  }

  // The record at data[position]: { status: 'record', record, next }, { status: 'incomplete' }
  // when the data ends inside it; throws a MatchError when it cannot be a record.
  next(data, position) {
    const kind = data[position];
    const corrupt = (why) => new MatchError(`the replay is damaged: ${why} (byte ${position} of the match data)`);
    if (this.match === null && kind !== RecordKind.match) throw corrupt('the match data does not start with the match record');
    const lineBot = this.loggingBot;
    this.loggingBot = -1;
    const read = READERS[kind];
    if (read === undefined) throw corrupt(`unknown record kind ${kind}`);
    if (kind === RecordKind.botLog && this.version < 2) throw corrupt('a bot log record in a version 1 file');
    const cursor = new Cursor(data, position + 1);
    this.commit = null;
    const record = read.call(this, cursor, corrupt, lineBot);
    if (cursor.bad) throw corrupt(cursor.why);
    if (cursor.ended) return { status: 'incomplete' };
    if (this.commit !== null) this.commit();
    return { status: 'record', record, next: cursor.position };
  }
}

// One reader per kind, called on the decoder: reads the fields, checks them and leaves in
// this.commit what the decoder learns once the record turned out whole.
const READERS = {
  [RecordKind.match](c, corrupt) {
    if (this.match !== null) throw corrupt('a second match record');
    const r = {
      kind: 'match',
      seed: c.bounded(0xffffffff, 'the seed'),
      sharedTime: c.bounded(1, 'shared time') !== 0,
      renderingSpeed: c.int32(),
      cycleLimit: c.signed(),
      rules: {},
    };
    for (const key of ['grenadeDamage', 'grenadeArea', 'grenadeDuration', 'bulletDamage', 'botLife', 'botGrenades', 'chat']) {
      r.rules[key] = c.int32();
    }
    r.mapId = c.int32();
    r.width = c.int32();
    r.height = c.int32();
    if (c.ok() && (r.width < 1 || r.height < 1 || r.width * r.height > MAX_MAP_CELLS)) c.fail('the map size is out of range');
    r.mapFile = c.text(MAX_PATH_BYTES);
    r.cells = null;
    if (c.ok()) {
      const cells = r.width * r.height;
      if (cells > c.data.length - c.position) {
        c.ended = true;
      } else {
        r.cells = new Uint32Array(cells);
        for (let i = 0; i < cells && c.ok(); i++) r.cells[i] = c.bounded(0xffffffff, 'a cell');
      }
    }
    const cellCount = r.cells === null ? 0 : r.cells.length;
    for (const key of ['blueSpawns', 'redSpawns']) {
      const count = c.count();
      if (c.ok() && count > cellCount) c.fail('more spawns than cells');
      r[key] = [];
      for (let i = 0; i < count && c.ok(); i++) {
        const x = c.int32();
        const y = c.int32();
        if (c.ok() && (x < 0 || y < 0 || x >= r.width || y >= r.height)) c.fail('a spawn lies outside the map');
        r[key].push([x, y]);
      }
    }
    const bots = c.count();
    r.bots = [];
    for (let i = 0; i < bots && c.ok(); i++) r.bots.push({ id: c.int32(), file: c.text(MAX_PATH_BYTES) });
    this.commit = () => {
      this.match = r;
      this.botCount = r.bots.length;
      this.cellCount = r.cells.length;
      this.lastCalls = r.bots.map((_, i) => emptyCall(i));
    };
    return r;
  },

  [RecordKind.started](c, corrupt) {
    if (this.started) throw corrupt('a second start record');
    const players = c.count();
    if (c.ok() && players > this.botCount) c.fail('more players than bots');
    const r = { kind: 'started', players: [] };
    for (let i = 0; i < players && c.ok(); i++) {
      r.players.push({
        bot: c.bounded(this.botCount - 1, 'a player\'s bot'), name: c.text(MAX_TEXT_BYTES),
        team: c.int32(), x: c.int32(), y: c.int32(),
      });
    }
    this.commit = () => {
      this.started = true;
      this.playerCount = r.players.length;
      this.lastStates = r.players.map(() => ({ x: 0, y: 0, fx: 0, fy: 0, life: 0, grenades: 0, exit: 0 }));
    };
    return r;
  },

  [RecordKind.repeatedCall](c) {
    const bot = c.unsigned();
    if (c.ok() && bot >= this.botCount) c.fail('a bot index is out of range');
    this.commit = () => { this.loggingBot = bot; };
    return c.ok() ? this.lastCalls[bot] : null;
  },

  [RecordKind.botCall](c) {
    const bot = c.unsigned();
    if (c.ok() && bot >= this.botCount) c.fail('a bot index is out of range');
    const r = {
      kind: 'botCall', bot, command: c.int32(), args: c.args(), text: c.text(MAX_TEXT_BYTES),
      answerCommand: c.int32(), answerArgs: c.args(), answerText: c.text(MAX_TEXT_BYTES),
      charge: c.unsigned(), threw: false, failure: EMPTY,
    };
    // 0 returned, 1 threw, 2 (from version 3) failed for good, followed by its reason.
    const outcome = c.bounded(this.version >= 3 ? 2 : 1, "a call's outcome");
    r.threw = outcome !== 0;
    if (outcome === 2) {
      r.failure = c.text(MAX_FAILURE_BYTES);
      if (c.ok() && r.failure.length === 0) c.fail('a failed call without its reason');
      if (c.ok() && r.failure.some((b) => b < 0x20 || b === 0x7f)) c.fail('a failure reason holds control bytes');
    }
    this.commit = () => {
      this.lastCalls[bot] = r;
      this.loggingBot = bot;
    };
    return r;
  },

  [RecordKind.render](c) {
    const r = { kind: 'render', command: c.int32(), withCells: c.bounded(1, 'a cells flag') !== 0, text: c.text(MAX_TEXT_BYTES) };
    const changes = c.count();
    if (c.ok() && changes > this.cellCount) c.fail('more cell changes than cells');
    // The frame's cells are not needed to show the match, only checked.
    let index = 0;
    for (let i = 0; i < changes && c.ok(); i++) {
      const previous = index;
      index += c.unsigned();
      if (c.ok() && (index >= this.cellCount || (i > 0 && previous >= index))) c.fail('a cell index is out of range');
      c.bounded(0xffffffff, 'a cell');
    }
    return r;
  },

  [RecordKind.rendererFailure]() {
    return { kind: 'rendererFailure' };
  },

  [RecordKind.shot](c, corrupt) {
    if (!this.started) throw corrupt('a shot before the start');
    return { kind: 'shot', x: c.int32(), y: c.int32() };
  },

  [RecordKind.cycleEnd](c, corrupt) {
    if (!this.started) throw corrupt('a cycle before the start');
    const cycle = c.signed();
    const changed = c.count();
    if (c.ok() && changed > this.playerCount) c.fail('more changed players than players');
    const states = this.lastStates.slice();
    for (let i = 0; i < changed && c.ok(); i++) {
      const player = c.unsigned();
      if (c.ok() && player >= this.playerCount) c.fail('a player index is out of range');
      if (!c.ok()) break;
      states[player] = c.state();
    }
    const count = c.count();
    const grenades = [];
    for (let i = 0; i < count && c.ok(); i++) grenades.push([c.int32(), c.int32()]);
    this.commit = () => { this.lastStates = states; };
    return { kind: 'cycleEnd', cycle, players: states, grenades };
  },

  [RecordKind.end](c, corrupt) {
    if (!this.started) throw corrupt('a result before the start');
    return { kind: 'end', result: c.bounded(3, 'the result'), cycleLimitReached: c.bounded(1, 'the cycle limit flag') !== 0 };
  },

  // Only in version 2 files; a line follows a call of its bot or another line of it.
  [RecordKind.botLog](c, corrupt, lineBot) {
    const bot = c.unsigned();
    if (c.ok() && bot >= this.botCount) c.fail('a bot index is out of range');
    if (c.ok() && bot !== lineBot) c.fail('a bot log line that follows no call of its bot');
    const r = { kind: 'botLog', bot, text: c.text(MAX_BOT_LOG_BYTES) };
    this.commit = () => { this.loggingBot = lineBot; };
    return r;
  },
};

function emptyCall(bot) {
  return {
    kind: 'botCall', bot, command: 0, args: [0, 0, 0, 0, 0, 0, 0], text: EMPTY,
    answerCommand: 0, answerArgs: [0, 0, 0, 0, 0, 0, 0], answerText: EMPTY, charge: 0, threw: false, failure: EMPTY,
  };
}

// What one file may make the page hold: far above any real match (2,000 cycles of 512 bots
// are 1,024,000 player states), below what would stall or crash the tab. A file beyond one
// is refused with a message naming the cap.
export const REPLAY_LIMITS = Object.freeze({
  records: 3000000,
  players: 4096, // bots loaded, and bots placed
  cycles: 1000000, // cycle ends
  playerStates: 2000000, // player states over all cycle ends (cycle ends x players)
});

function beyond(cap, what) {
  return new MatchError(`the replay holds more than ${cap} ${what}, the most this viewer reads`);
}

// All records of the inflated data. streamEnded: the deflate stream had its final block, so
// data that stops inside a record is damage; otherwise the recording was cut short there.
// Returns { records, truncated }.
export function readRecords(data, streamEnded, version, limits = REPLAY_LIMITS) {
  const decoder = new RecordDecoder(version);
  const records = [];
  let position = 0;
  let cycles = 0;
  let states = 0;
  while (position < data.length) {
    const step = decoder.next(data, position);
    if (step.status === 'incomplete') {
      if (streamEnded) throw new MatchError('the replay\'s match data ends inside a record');
      return { records, truncated: true };
    }
    const { record } = step;
    if (records.length >= limits.records) throw beyond(limits.records, 'records');
    if (record.kind === 'match' && record.bots.length > limits.players) throw beyond(limits.players, 'bots');
    if (record.kind === 'started' && record.players.length > limits.players) throw beyond(limits.players, 'players');
    if (record.kind === 'cycleEnd') {
      if (++cycles > limits.cycles) throw beyond(limits.cycles, 'cycle ends');
      states += record.players.length;
      if (states > limits.playerStates) throw beyond(limits.playerStates, 'player states (cycle ends x players)');
    }
    records.push(record);
    position = step.next;
  }
  return { records, truncated: !streamEnded };
}

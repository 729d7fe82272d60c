// Writes replay files byte by byte for fixtures the host cannot be made to record: records
// as the host encodes them, the header, and the stream compressed with zlib's raw deflate.
import { constants, deflateRawSync } from 'node:zlib';

const KIND = { match: 1, started: 2, botCall: 3, repeatedCall: 4, render: 5, shot: 6, cycleEnd: 7, end: 8, botLog: 10 };
export const TEAM_BLUE = 512;
export const TEAM_RED = 1024;
export const CELL_WALL = 0x100;
export const BOT_TURN = 3;
export const RENDER_TEXT = 3;

export class RecordWriter {
  constructor() {
    this.bytes = [];
  }

  unsigned(value) {
    let v = BigInt(value);
    while (v >= 0x80n) {
      this.bytes.push(Number(v & 0x7fn) | 0x80);
      v >>= 7n;
    }
    this.bytes.push(Number(v));
    return this;
  }

  signed(value) {
    const v = BigInt(value);
    return this.unsigned(BigInt.asUintN(64, (v << 1n) ^ (v >> 63n)));
  }

  text(value) {
    const bytes = Buffer.isBuffer(value) ? value : Buffer.from(value, 'utf8');
    this.unsigned(bytes.length);
    this.bytes.push(...bytes);
    return this;
  }

  kind(name) {
    this.bytes.push(KIND[name]);
    return this;
  }

  // rows: strings of '#' and '.'; bots: [{ id, file }].
  match({ seed = 1, rows, blueSpawns = [], redSpawns = [], bots, chat = 1, mapFile = './Maps/tiny.cfg' }) {
    this.kind('match').unsigned(seed).unsigned(0).signed(0).signed(100);
    for (const v of [4, 2, 3, 1, 5, 3, chat]) this.signed(v);
    this.signed(7).signed(rows[0].length).signed(rows.length).text(mapFile);
    for (const row of rows) for (const c of row) this.unsigned(c === '#' ? CELL_WALL : 0);
    for (const spawns of [blueSpawns, redSpawns]) {
      this.unsigned(spawns.length);
      for (const [x, y] of spawns) this.signed(x).signed(y);
    }
    this.unsigned(bots.length);
    for (const b of bots) this.signed(b.id).text(b.file);
    return this;
  }

  // players: [{ bot, name, team, x, y }] in turn order.
  started(players) {
    this.kind('started').unsigned(players.length);
    for (const p of players) this.unsigned(p.bot).text(p.name).signed(p.team).signed(p.x).signed(p.y);
    return this;
  }

  botCall({ bot, command, args = [0, 0, 0, 0, 0, 0, 0], text = '', answer = 0, answerArgs = [0, 0, 0, 0, 0, 0, 0], answerText = '' }) {
    this.kind('botCall').unsigned(bot).signed(command);
    for (const a of args) this.signed(a);
    this.text(text).signed(answer);
    for (const a of answerArgs) this.signed(a);
    return this.text(answerText).unsigned(0).unsigned(0);
  }

  repeatedCall(bot) {
    return this.kind('repeatedCall').unsigned(bot);
  }

  botLog(bot, text) {
    return this.kind('botLog').unsigned(bot).text(text);
  }

  message(text) {
    return this.kind('render').signed(RENDER_TEXT).unsigned(0).text(text).unsigned(0);
  }

  // changed: [[player, { x, y, fx, fy, life, grenades, exit }]].
  cycleEnd(cycle, changed = [], grenades = []) {
    this.kind('cycleEnd').signed(cycle).unsigned(changed.length);
    for (const [i, s] of changed) {
      this.unsigned(i);
      for (const v of [s.x, s.y, s.fx ?? 0, s.fy ?? 0, s.life, s.grenades ?? 0]) this.signed(v);
      this.unsigned(s.exit ?? 0);
    }
    this.unsigned(grenades.length);
    for (const [x, y] of grenades) this.signed(x).signed(y);
    return this;
  }

  end(result, cycleLimitReached = false) {
    return this.kind('end').unsigned(result).unsigned(cycleLimitReached ? 1 : 0);
  }

  buffer() {
    return Buffer.from(this.bytes);
  }
}

// A replay file: the header of `version` and records compressed as one raw deflate stream,
// ended with its final block unless `ended` is false (a host killed mid-match).
export function replayFile(records, { version = 2, ended = true } = {}) {
  const stream = ended ? deflateRawSync(records) : deflateRawSync(records, { finishFlush: constants.Z_SYNC_FLUSH });
  const header = Buffer.alloc(24);
  header.write('VARNOKRP', 0, 'latin1');
  header.writeUInt32LE(version, 8);
  header.writeBigUInt64LE(BigInt(stream.length), 16);
  return Buffer.concat([header, stream]);
}

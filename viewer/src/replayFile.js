// Replay files as `Varnok` records them (`GameReplay PATH`), read in the page: the header,
// the raw deflate stream inflated by the browser's own DecompressionStream, the records, and
// from them the object `varnok-replay export` writes. A file cut short (a killed host) reads
// up to its last whole cycle and is marked truncated; anything else wrong is a MatchError.

import { MatchError } from './match.js';
import { readRecords } from './replayRecords.js';
import { buildExport } from './replayExport.js';

const MAGIC = [0x56, 0x41, 0x52, 0x4e, 0x4f, 0x4b, 0x52, 0x50]; // VARNOKRP
const HEADER_BYTES = 24;
const STREAM_LENGTH_AT = 16;
const OLDEST_VERSION = 1;
const NEWEST_VERSION = 3;
// Inflated match data beyond this is more than the page can turn into a match.
export const MAX_MATCH_DATA_BYTES = 256 * 1024 * 1024;

// Whether bytes (the file's first eight at least) begin as a replay file.
export function isReplayFile(bytes) {
  return bytes.length >= MAGIC.length && MAGIC.every((b, i) => bytes[i] === b);
}

// The export object of a replay file's bytes; throws a MatchError saying what is wrong.
export async function decodeReplayFile(bytes) {
  if (!isReplayFile(bytes)) throw new MatchError('this is not a Varnok replay file');
  if (bytes.length < HEADER_BYTES) throw new MatchError('the replay file ends inside its header');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const version = view.getUint32(MAGIC.length, true);
  if (version < OLDEST_VERSION || version > NEWEST_VERSION) {
    throw new MatchError(`replay format version ${version} is not supported (this viewer reads versions ` +
      `${OLDEST_VERSION} to ${NEWEST_VERSION})`);
  }
  // Bytes past the length field are not part of the stream; a copy cut short holds less.
  const streamLength = view.getBigUint64(STREAM_LENGTH_AT, true);
  const available = Number(streamLength < BigInt(bytes.length - HEADER_BYTES) ? streamLength : BigInt(bytes.length - HEADER_BYTES));
  const { data, ended } = await inflate(bytes.subarray(HEADER_BYTES, HEADER_BYTES + available));
  let match;
  let records;
  try {
    let truncated;
    ({ records, truncated } = readRecords(data, ended, version));
    if (records.length > 0) match = buildExport(records, truncated);
  } catch (e) {
    // Within the caps a file may still ask for more than the tab can allocate.
    if (e instanceof RangeError) throw new MatchError('the replay holds more than the page can hold');
    throw e;
  }
  if (records.length === 0) {
    throw new MatchError('the replay holds no match (the setup failed, or the host stopped before the match began)');
  }
  if (match.cycles.length === 0) throw new MatchError('the recording ends before the bots were placed: there is no cycle to show');
  return match;
}

// Inflates a raw deflate stream: { data, ended }, ended false when the stream stops without
// its final block (what was inflated is kept); throws a MatchError when it is damaged.
async function inflate(compressed) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  let damaged = false;
  let ended = true;
  const writing = (async () => {
    try {
      await writer.write(compressed);
      // Taken only once everything the data made has been read: an end without the final
      // block errors the stream at close, and that would drop output still queued.
      await writer.write(new Uint8Array(0));
    } catch {
      damaged = true;
      return;
    }
    try {
      await writer.close();
    } catch {
      ended = false;
    }
  })();

  const chunks = [];
  let size = 0;
  let tooLarge = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > MAX_MATCH_DATA_BYTES) {
        tooLarge = true;
        await reader.cancel();
        break;
      }
      chunks.push(value);
    }
  } catch {
    // The stream errored: the writing side knows whether the data was damaged or cut short.
  }
  await writing;
  if (tooLarge) {
    throw new MatchError(`the replay holds more than ${MAX_MATCH_DATA_BYTES >> 20} MiB of match data, more than the page can hold`);
  }
  if (damaged) throw new MatchError('the replay\'s compressed data is damaged');
  const data = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    data.set(chunk, at);
    at += chunk.length;
  }
  return { data, ended };
}

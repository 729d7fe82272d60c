// The page: wires the match, the map, the panels, the timeline controls, files chosen or
// dropped, the keyboard, and `window.varnokViewer` for scripts and tests.

import { MatchError, botsAt, describeAction, describeResult, describeStatus, lastAction, parseMatchText, readMatch, standsOnMap } from './match.js';
import { decodeReplayFile, isReplayFile } from './replayFile.js';
import { Timeline, SPEEDS } from './timeline.js';
import { MapView } from './mapView.js';
import { BotPanel } from './botPanel.js';
import { LogView } from './logView.js';

// About the longest string a browser holds; the export of a 5,000-cycle match is a few MB.
const MAX_FILE_BYTES = 512 * 1024 * 1024;
const FOLLOW_PIXELS_PER_CELL = 12;

const $ = (id) => document.getElementById(id);
const ui = {
  title: $('title'), result: $('result'), file: $('file'), message: $('message'),
  stage: $('stage'), canvas: $('map'), bots: $('bots'),
  log: $('log'), logEarlier: $('log-earlier'), logLines: $('log-lines'), logNote: $('log-note'),
  first: $('first'), back: $('back'), play: $('play'), forward: $('forward'), end: $('end'),
  slider: $('slider'), cycle: $('cycle'), speed: $('speed'), drop: $('drop'),
};

let match = null;
let selected = -1;
let autoZoomed = false;
const mapView = new MapView(ui.canvas);
const panel = new BotPanel(ui.bots, select);
const logView = new LogView(ui.log, ui.logEarlier, ui.logLines, ui.logNote);
const timeline = new Timeline(render);

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = text === '';
}

function render(n) {
  ui.play.textContent = timeline.playing ? '❚❚' : '▶';
  if (match === null) return;
  const state = match.cycles[n];
  if (selected >= 0) mapView.follow(state.bots[selected].x, state.bots[selected].y);
  // The log first: its scroll lays the page out, which is cheapest before other changes.
  logView.update(match, n, selected);
  mapView.draw(match, state, selected);
  panel.update(match, n, selected);
  ui.slider.value = String(n);
  ui.cycle.textContent = `cycle ${n} / ${timeline.last}`;
  ui.result.hidden = n !== timeline.last;
}

function setMatch(next, name) {
  match = next;
  selected = -1;
  autoZoomed = false;
  mapView.setMap(match.map);
  mapView.fitToElement();
  panel.setMatch(match);
  logView.clear();
  const { width, height, file } = match.map;
  const seed = match.seed === null ? '' : `, seed ${match.seed}`;
  const from = name === null ? '' : `${name}: `;
  ui.title.textContent = `${from}${file || 'map'} ${width} × ${height}, ${match.bots.length} bots${seed}`;
  const lines = match.resultLines.length > 0 ? ` — ${match.resultLines.join(' / ')}` : '';
  ui.result.textContent = describeResult(match) + lines;
  ui.slider.max = String(match.cycles.length - 1);
  timeline.reset(match.cycles.length);
}

function reportUnreadable(error, name) {
  const why = error instanceof MatchError ? error.message : `it could not be read (${error?.message ?? error})`;
  showMessage(`Could not open ${name ?? 'the match in this page'}: ${why}.`);
}

// Shows the match that read() returns; a file that is not a match leaves the shown match
// as it was and says why in the one message line.
// name: the file's name, null for the match inlined in the page.
function openMatch(read, name) {
  try {
    setMatch(read(), name);
    showMessage(match.truncated ? 'The recording of this match ends early: it was cut short.' : '');
  } catch (e) {
    reportUnreadable(e, name);
  }
}

// A replay file as Varnok records it (decoded to its export object), or the text of a
// match export.
async function readFileData(file) {
  const head = new Uint8Array(await file.slice(0, 8).arrayBuffer());
  if (isReplayFile(head)) return decodeReplayFile(new Uint8Array(await file.arrayBuffer()));
  return file.text();
}

async function openFile(file) {
  if (file.size > MAX_FILE_BYTES) {
    showMessage(`Could not open ${file.name}: it is larger than 512 MiB, more than the page can hold.`);
    return;
  }
  showMessage(`Opening ${file.name}…`);
  let data;
  try {
    data = await readFileData(file);
  } catch (e) {
    reportUnreadable(e, file.name);
    return;
  }
  openMatch(() => (typeof data === 'string' ? parseMatchText(data) : readMatch(data)), file.name);
}

// Clicking a bot highlights it and keeps it in view; clicking it again lets go.
function select(i) {
  if (match === null) return;
  selected = i === selected || !(i >= 0 && i < match.bots.length) ? -1 : i;
  if (selected >= 0) {
    const fit = mapView.transform().scale / mapView.zoom;
    if (fit < FOLLOW_PIXELS_PER_CELL && mapView.zoom === 1) {
      mapView.setZoom(FOLLOW_PIXELS_PER_CELL / fit);
      autoZoomed = true;
    }
  } else if (autoZoomed) {
    mapView.setZoom(1);
    autoZoomed = false;
  }
  render(timeline.cycle);
}

// The bot drawn at or next to cell (x, y) at the shown cycle, -1 for none.
function botNear(x, y) {
  const bots = match.cycles[timeline.cycle].bots;
  return bots.findIndex((s) => standsOnMap(s) && Math.abs(s.x - x) <= 1 && Math.abs(s.y - y) <= 1);
}

function botTooltip(i, n) {
  const { label, file, team } = match.bots[i];
  const last = lastAction(match, n, i);
  const did = last === null ? '' : `\nlast: ${describeAction(last.action)} (cycle ${last.cycle})`;
  return `${label} (${team}${file === '' ? '' : `, ${file}`})\n${describeStatus(match, n, i)}${did}`;
}

function onKey(e) {
  if (e.target instanceof HTMLSelectElement || e.altKey || e.ctrlKey || e.metaKey) return;
  const actions = {
    ' ': () => timeline.toggle(),
    ArrowLeft: () => timeline.step(-1),
    ArrowRight: () => timeline.step(1),
    Home: () => timeline.step(-Infinity),
    End: () => timeline.step(Infinity),
    Escape: () => select(-1),
  };
  const action = actions[e.key];
  if (!action) return;
  // Taken before the focused control sees it: a focused button or slider would act twice.
  e.preventDefault();
  e.stopPropagation();
  action();
}

function wireControls() {
  for (const s of SPEEDS) ui.speed.append(new Option(`${s} / s`, String(s), false, s === timeline.speed));
  ui.speed.addEventListener('change', () => timeline.setSpeed(Number(ui.speed.value)));
  ui.first.addEventListener('click', () => timeline.step(-Infinity));
  ui.back.addEventListener('click', () => timeline.step(-1));
  ui.play.addEventListener('click', () => timeline.toggle());
  ui.forward.addEventListener('click', () => timeline.step(1));
  ui.end.addEventListener('click', () => timeline.step(Infinity));
  ui.slider.addEventListener('input', () => timeline.seek(Number(ui.slider.value)));
  window.addEventListener('keydown', onKey, true);
  // A space released on a focused button would click it after the keydown toggled already.
  window.addEventListener('keyup', (e) => {
    if (e.key === ' ' && !(e.target instanceof HTMLSelectElement)) e.preventDefault();
  }, true);

  ui.file.addEventListener('change', () => {
    if (ui.file.files.length > 0) openFile(ui.file.files[0]);
    ui.file.value = '';
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    ui.drop.hidden = false;
  });
  document.addEventListener('dragleave', (e) => {
    if (e.relatedTarget === null) ui.drop.hidden = true;
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    ui.drop.hidden = true;
    const file = e.dataTransfer?.files?.[0];
    if (file) openFile(file);
    else showMessage('Only files can be dropped here: drop a replay file or a match export.');
  });

  // Dragging moves a zoomed-in map; a drag is no click.
  let drag = null;
  ui.canvas.addEventListener('pointerdown', (e) => {
    drag = { x: e.offsetX, y: e.offsetY, moved: false };
  });
  ui.canvas.addEventListener('pointermove', (e) => {
    if (drag === null || e.buttons === 0 || match === null || mapView.zoom <= 1 || selected >= 0) return;
    const ratio = window.devicePixelRatio || 1;
    mapView.pan((e.offsetX - drag.x) * ratio, (e.offsetY - drag.y) * ratio);
    drag = { x: e.offsetX, y: e.offsetY, moved: true };
    render(timeline.cycle);
  });
  ui.canvas.addEventListener('click', (e) => {
    const dragged = drag?.moved === true;
    drag = null;
    if (match === null || dragged) return;
    const ratio = window.devicePixelRatio || 1;
    const [x, y] = mapView.cellAt(e.offsetX * ratio, e.offsetY * ratio);
    const hit = botNear(x, y);
    if (hit >= 0) select(hit);
  });
  // The bot under the pointer says who it is, how it stands and what it did last.
  ui.canvas.addEventListener('mousemove', (e) => {
    if (match === null) return;
    const ratio = window.devicePixelRatio || 1;
    const i = botNear(...mapView.cellAt(e.offsetX * ratio, e.offsetY * ratio));
    ui.canvas.title = i < 0 ? '' : botTooltip(i, timeline.cycle);
  });
  ui.canvas.addEventListener('wheel', (e) => {
    if (match === null) return;
    e.preventDefault();
    const ratio = window.devicePixelRatio || 1;
    if (selected < 0) mapView.follow(...mapView.cellAt(e.offsetX * ratio, e.offsetY * ratio));
    mapView.setZoom(mapView.zoom * (e.deltaY < 0 ? 1.25 : 0.8));
    autoZoomed = false;
    render(timeline.cycle);
  }, { passive: false });
  new ResizeObserver(() => {
    if (mapView.fitToElement()) render(timeline.cycle);
  }).observe(ui.stage);
}

function animate() {
  let before = performance.now();
  const frame = (now) => {
    timeline.advance(now - before);
    before = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// The interface for scripts and tests; see the README.
window.varnokViewer = Object.freeze({
  get cycleCount() { return match === null ? 0 : match.cycles.length; },
  get cycle() { return timeline.cycle; },
  get playing() { return timeline.playing; },
  seek: (n) => timeline.seek(Number(n)),
  play: () => timeline.play(),
  pause: () => timeline.pause(),
  state: () => (match === null ? [] : botsAt(match, timeline.cycle)),
});

wireControls();
showMessage('Open a replay file (`GameReplay` in config.cfg) or its export (`varnok-replay export`), or drop one on the page.');
const inlined = $('varnok-match').textContent;
if (inlined.trim() !== '') openMatch(() => parseMatchText(inlined), null);
animate();

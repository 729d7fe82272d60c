'use strict';
// Everything from the data goes in as text: entrant, map and failure texts come from files.
const $ = (id) => document.getElementById(id);
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v) => (Array.isArray(v) ? v : []);
const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const fixed = (v, digits) => (finite(v) ? v.toFixed(digits) : '—');
const signed = (v) => (finite(v) ? (v > 0 ? '+' : '') + v.toFixed(1) : v === null ? 'inf' : '—');
const interval = (low, high) => (low === undefined && high === undefined ? '' : `[${signed(low)}, ${signed(high)}]`);

function el(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = String(text);
  if (className) e.className = className;
  return e;
}

function row(cells, header = false) {
  const tr = document.createElement('tr');
  for (const c of cells) {
    const cell = c instanceof Node ? c : el(header ? 'th' : 'td', c);
    tr.append(cell);
  }
  return tr;
}

function nameCell(tag, text) {
  return el(tag, text, 'name');
}

function standings(summary) {
  const entrants = list(summary.entrants).map((e, i) => ({ ...e, i }));
  const rated = entrants.some((e) => 'rating' in e);
  entrants.sort((a, b) => (rated ? (b.rating ?? -Infinity) - (a.rating ?? -Infinity) : 0) || (b.score ?? 0) - (a.score ?? 0) || a.i - b.i);
  const table = $('standings');
  const head = ['#', nameCell('th', 'entrant'), 'wins', 'ties', 'losses', 'failed', 'score', 'elo', '95% interval'];
  if (rated) head.push('rating', 'rating interval');
  table.append(row(head.map((h) => (h instanceof Node ? h : el('th', h))), true));
  entrants.forEach((e, place) => {
    const cells = [place + 1, nameCell('td', e.name ?? '?'), e.wins ?? 0, e.ties ?? 0, e.losses ?? 0, e.failed ?? 0,
      fixed(e.score, 3), signed(e.elo), interval(e.elo_low, e.elo_high)];
    if (rated) cells.push(fixed(e.rating, 1), interval(e.rating_low, e.rating_high));
    const tr = row(cells);
    tr.dataset.entrant = String(e.i);
    if (typeof e.file === 'string') tr.title = e.file;
    table.append(tr);
  });
}

// Wins, ties and losses of entrant a against b, from the summary's pairings or the matches.
function headToHead(data, count) {
  const grid = Array.from({ length: count }, () => Array.from({ length: count }, () => null));
  const pairings = list(data.summary.pairings);
  if (pairings.length > 0) {
    // A pairing names its entrants (or gives their places in the plan).
    const names = list(data.summary.entrants).map((e) => e.name);
    const place = (v) => (Number.isInteger(v) ? v : names.indexOf(v));
    for (const p of pairings) {
      const a = place(p.a), b = place(p.b);
      if (!(a >= 0 && b >= 0 && a < count && b < count)) continue;
      grid[a][b] = { w: p.wins ?? 0, t: p.ties ?? 0, l: p.losses ?? 0, elo: p.elo };
      grid[b][a] = { w: p.losses ?? 0, t: p.ties ?? 0, l: p.wins ?? 0, elo: finite(p.elo) ? -p.elo : undefined };
    }
    return grid;
  }
  const add = (a, b, points) => {
    const c = (grid[a][b] ??= { w: 0, t: 0, l: 0 });
    if (points === 1) c.w += 1; else if (points === 0) c.l += 1; else c.t += 1;
  };
  for (const m of list(data.matches)) {
    if (!finite(m.bluePoints) || !(m.blue < count && m.red < count)) continue;
    add(m.blue, m.red, m.bluePoints);
    add(m.red, m.blue, 1 - m.bluePoints);
  }
  return grid;
}

function matrix(data) {
  const names = list(data.summary.entrants).map((e) => e.name ?? '?');
  const grid = headToHead(data, names.length);
  const table = $('matrix');
  table.append(row([el('th', ''), ...names.map((n) => nameCell('th', n))], true));
  names.forEach((name, a) => {
    const cells = [nameCell('th', name)];
    names.forEach((_, b) => {
      if (a === b) { cells.push(el('td', '·', 'self')); return; }
      const c = grid[a][b];
      const td = el('td', c === null ? '—' : `${c.w}-${c.t}-${c.l}`, c === null ? '' : c.w > c.l ? 'win' : c.w < c.l ? 'loss' : 'tie');
      if (c !== null && c.elo !== undefined) td.title = `Elo ${signed(c.elo)}`;
      cells.push(td);
    });
    table.append(row(cells));
  });
}

function maps(summary) {
  const names = list(summary.entrants).map((e) => e.name ?? '?');
  const table = $('maps');
  table.append(row([nameCell('th', 'map'), ...names.map((n) => nameCell('th', n))], true));
  for (const m of list(summary.maps)) {
    const per = list(m.entrants);
    table.append(row([nameCell('td', m.map ?? '?'), ...names.map((_, i) => {
      const r = per[i] ?? {};
      return `${r.wins ?? 0}-${r.ties ?? 0}-${r.losses ?? 0}`;
    })]));
  }
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attributes, text) {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, String(v));
  if (text !== undefined) e.textContent = text;
  return e;
}

// The LLR after each pair as a line between the two bounds.
function sprtPlot(course, lower, upper) {
  const width = 640, height = 260, left = 48, right = 12, top = 12, bottom = 30;
  const values = course.filter(finite);
  const low = Math.min(lower, ...values) * 1.1;
  const high = Math.max(upper, ...values) * 1.1;
  const x = (k) => left + (values.length <= 1 ? 0 : (k / (values.length - 1)) * (width - left - right));
  const y = (v) => top + ((high - v) / (high - low)) * (height - top - bottom);
  const plot = svg('svg', { id: 'sprt-plot', width, height, viewBox: `0 0 ${width} ${height}`, role: 'img' });
  plot.append(svg('title', {}, `LLR after each of ${values.length} pairs, between the bounds ${lower.toFixed(3)} and ${upper.toFixed(3)}`));
  for (const [v, name, colour] of [[upper, 'H1', '#7fdc8a'], [0, '', '#556'], [lower, 'H0', '#ff8a80']]) {
    plot.append(svg('line', { x1: left, x2: width - right, y1: y(v), y2: y(v), stroke: colour, 'stroke-dasharray': name ? '6 4' : '2 4', class: name ? `bound bound-${name}` : 'zero' }));
    plot.append(svg('text', { x: left - 6, y: y(v) + 4, fill: colour, 'font-size': 11, 'text-anchor': 'end' }, name ? `${name} ${v.toFixed(2)}` : '0'));
  }
  if (values.length > 0) {
    const points = values.map((v, k) => `${x(k).toFixed(1)},${y(v).toFixed(1)}`).join(' ');
    plot.append(svg('polyline', { points, fill: 'none', stroke: '#ffd000', 'stroke-width': 2, class: 'llr' }));
    plot.append(svg('circle', { cx: x(values.length - 1), cy: y(values[values.length - 1]), r: 3.5, fill: '#ffd000' }));
  }
  plot.append(svg('text', { x: (left + width - right) / 2, y: height - 8, fill: '#aab', 'font-size': 11, 'text-anchor': 'middle' }, `pairs (1 to ${values.length})`));
  return plot;
}

function sprt(data) {
  const s = data.summary.sprt;
  if (!isObject(s)) return;
  $('sprt-part').hidden = false;
  const decision = { H0: 'H0 accepted', H1: 'H1 accepted' }[s.decision] ?? 'no decision yet';
  const p = $('sprt-text');
  p.append(`elo0 ${s.elo0 ?? '?'}, elo1 ${s.elo1 ?? '?'}, alpha ${s.alpha ?? '?'}, beta ${s.beta ?? '?'}: ${s.pairs ?? '?'} pairs, LLR ${fixed(s.llr, 3)} in [${fixed(s.lower, 3)}, ${fixed(s.upper, 3)}]: `,
    el('span', decision, 'decision'));
  if (Array.isArray(s.pentanomial)) p.append(el('br'), `pair results (A's pair score 0, ¼, ½, ¾, 1): ${s.pentanomial.join(', ')}`);
  const course = Array.isArray(s.course) ? s.course : list(data.course);
  if (finite(s.lower) && finite(s.upper)) $('sprt-figure').append(sprtPlot(course, s.lower, s.upper));
}

function matches(data) {
  const names = list(data.summary.entrants).map((e) => e.name ?? '?');
  const table = $('matches');
  table.append(row(['#', nameCell('th', 'map'), 'seed', nameCell('th', 'blue'), nameCell('th', 'red'), 'result', 'cycles', nameCell('th', 'replay')].map((h) => (h instanceof Node ? h : el('th', h))), true));
  for (const m of list(data.matches)) {
    const link = nameCell('td');
    if (typeof m.page === 'string' && /^matches\/[0-9]+\/viewer\.html$/.test(m.page)) {
      const a = el('a', 'open in the viewer');
      a.href = m.page;
      link.append(a);
    } else {
      link.textContent = m.failure ? String(m.failure) : 'no replay';
    }
    const result = el('td', m.result ?? '?', m.result === 'failed' ? 'failed' : '');
    const tr = row([m.index, nameCell('td', m.map ?? '?'), m.seed, nameCell('td', names[m.blue] ?? '?'), nameCell('td', names[m.red] ?? '?'), result, m.cycles, link]);
    tr.dataset.index = String(m.index);
    table.append(tr);
  }
}

function show() {
  let data;
  try {
    data = JSON.parse($('varnok-report').textContent);
  } catch (e) {
    $('message').textContent = `The report's data is damaged: ${e.message}`;
    return;
  }
  if (!isObject(data) || !isObject(data.summary)) {
    $('message').textContent = 'The report has no summary to show (summary.json could not be read).';
    return;
  }
  const s = data.summary;
  $('overview').textContent = `${s.mode ?? '?'}: ${s.played ?? 0} of ${s.planned ?? 0} matches played, ${s.failed ?? 0} failed`;
  standings(s);
  sprt(data);
  matrix(data);
  maps(s);
  matches(data);
  $('message').hidden = true;
}
show();

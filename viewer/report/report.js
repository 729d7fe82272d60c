'use strict';
// Everything from the data goes in as text: entrant, source, map and failure texts come from files.
const $ = (id) => document.getElementById(id);
const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v) => (Array.isArray(v) ? v : []);
const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const count = (v) => (Number.isInteger(v) && v >= 0 ? v : 0);
const fixed = (v, digits) => (finite(v) ? v.toFixed(digits) : '—');
const signed = (v) => (finite(v) ? (v > 0 ? '+' : '') + v.toFixed(1) : v === null ? 'inf' : '—');
const interval = (low, high) => (low === undefined && high === undefined ? '' : `[${signed(low)}, ${signed(high)}]`);
const percent = (v) => (finite(v) ? `${(100 * v).toFixed(1)}%` : '—');
const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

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

const heads = (cells) => row(cells.map((h) => (h instanceof Node ? h : el('th', h))), true);

// The entrants with their place in the plan, in standings order: by rating (A/B: by Elo),
// then score, then plan order.
function ranked(summary) {
  const entrants = list(summary.entrants).map((e, i) => ({ ...(isObject(e) ? e : {}), i }));
  const rated = entrants.some((e) => 'rating' in e);
  const value = (e) => (rated ? e.rating : e.elo);
  entrants.sort((a, b) => ((finite(value(b)) ? value(b) : -Infinity) - (finite(value(a)) ? value(a) : -Infinity))
    || (b.score ?? 0) - (a.score ?? 0) || a.i - b.i);
  return { entrants, rated };
}

// "3" or "3-6": the places an entrant may hold (summary.json's rank), else its row.
function place(e, row) {
  const r = e.rank;
  if (Array.isArray(r) && r.length === 2 && r.every((v) => Number.isInteger(v) && v > 0)) {
    return r[0] === r[1] ? String(r[0]) : `${r[0]}-${r[1]}`;
  }
  return String(row + 1);
}

// What befell an entrant's bots, in words; empty when nothing did.
function failureWords(e) {
  const parts = [];
  if (isObject(e.crashes)) {
    for (const [reason, n] of Object.entries(e.crashes)) parts.push(`crashed (${reason}) in ${plural(count(n), 'match', 'matches')}`);
  }
  if (count(e.time_limit_kills) > 0) parts.push(`killed at its time limit in ${plural(count(e.time_limit_kills), 'match', 'matches')}`);
  if (count(e.forfeits) > 0) parts.push(`lost ${count(e.forfeits)} on time`);
  if (count(e.exceptions) > 0) {
    parts.push(`${plural(count(e.exceptions), 'exception', 'exceptions')} in ${plural(count(e.exception_matches), 'match', 'matches')}`);
  }
  if (count(e.sat_out) > 0) parts.push(`sat out ${plural(count(e.sat_out), 'match', 'matches')}`);
  return parts.join('; ');
}

function standings(summary) {
  const { entrants, rated } = ranked(summary);
  const table = $('standings');
  const head = ['place', nameCell('th', 'entrant'), nameCell('th', 'source'), 'wins', 'ties', 'losses', 'failures', 'score'];
  head.push(...(rated ? ['rating', '95% interval'] : ['Elo', '95% interval', 'LOS']));
  table.append(heads(head));
  entrants.forEach((e, at) => {
    const failures = el('td', count(e.failures ?? e.failed), count(e.failures ?? e.failed) > 0 ? 'failed' : '');
    const words = failureWords(e);
    if (words) failures.title = words;
    const cells = [place(e, at), nameCell('td', e.name ?? '?'), nameCell('td', typeof e.source === 'string' ? e.source : ''),
      e.wins ?? 0, e.ties ?? 0, e.losses ?? 0, failures, fixed(e.score, 3)];
    cells.push(...(rated ? [fixed(e.rating, 1), interval(e.rating_low, e.rating_high)]
      : [signed(e.elo), interval(e.elo_low, e.elo_high), percent(e.los)]));
    const tr = row(cells);
    tr.dataset.entrant = String(e.i);
    if (typeof e.file === 'string') tr.title = e.file;
    table.append(tr);
  });
  const note = $('standings-note');
  note.textContent = (rated
    ? 'rating: the side-free Bradley-Terry rating, on one scale for all entrants (they average 0), with its 95% interval. '
      + '(summary.json also gives each one\'s elo: the Elo of its score against the field it met, which depends on whom it met.) '
    : 'Elo: side-free, of each entrant over the other, with its 95% interval; LOS: the likelihood that it is the stronger. ')
    + 'place: the places an entrant may hold; entrants whose intervals overlap share them. '
    + 'Wins, ties and losses count the matches of the counted pairs. '
    + 'failures: the matches in which a bot of the entrant crashed, was killed at its time limit, threw, sat out, '
    + 'lost on time or took the match down (the reasons below).';
}

function failureTable(summary) {
  const { entrants } = ranked(summary);
  const table = $('failures');
  table.append(heads([nameCell('th', 'entrant'), 'failures', nameCell('th', 'crashed (reason: matches)'),
    'killed at the time limit', 'lost on time', 'exceptions (matches)', 'sat out', 'failed matches']));
  for (const e of entrants) {
    const crashes = isObject(e.crashes) ? Object.entries(e.crashes).map(([r, n]) => `${r}: ${count(n)}`).join(', ') : '';
    const tr = row([nameCell('td', e.name ?? '?'), count(e.failures ?? e.failed), nameCell('td', crashes || '—'),
      count(e.time_limit_kills), count(e.forfeits), `${count(e.exceptions)} (${count(e.exception_matches)})`,
      count(e.sat_out), count(e.failed)]);
    tr.dataset.entrant = String(e.i);
    table.append(tr);
  }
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

// Rows and columns in standings order.
function matrix(data) {
  const all = list(data.summary.entrants);
  const grid = headToHead(data, all.length);
  const order = ranked(data.summary).entrants;
  const table = $('matrix');
  table.append(row([el('th', ''), ...order.map((e) => nameCell('th', e.name ?? '?'))], true));
  for (const a of order) {
    const cells = [nameCell('th', a.name ?? '?')];
    for (const b of order) {
      if (a.i === b.i) { cells.push(el('td', '·', 'self')); continue; }
      const c = grid[a.i][b.i];
      const td = el('td', c === null ? '—' : `${c.w}-${c.t}-${c.l}`, c === null ? '' : c.w > c.l ? 'win' : c.w < c.l ? 'loss' : 'tie');
      if (c !== null && c.elo !== undefined) td.title = `Elo ${signed(c.elo)}`;
      cells.push(td);
    }
    table.append(row(cells));
  }
}

function pairings(summary) {
  const shown = list(summary.pairings).filter(isObject);
  if (shown.length === 0) return;
  $('pairings-table-part').hidden = false;
  const names = list(summary.entrants).map((e) => e.name);
  const name = (v) => (Number.isInteger(v) ? names[v] ?? '?' : v ?? '?');
  const table = $('pairings');
  table.append(heads([nameCell('th', 'a'), nameCell('th', 'b'), 'wins-ties-losses of a', 'pairs by a\'s score 0, ¼, ½, ¾, 1',
    'Elo of a over b', '95% interval', 'LOS of a', 'blue\'s advantage', '95% interval']));
  for (const p of shown) {
    table.append(row([nameCell('td', name(p.a)), nameCell('td', name(p.b)), `${p.wins ?? 0}-${p.ties ?? 0}-${p.losses ?? 0}`,
      list(p.pentanomial).join(' '), signed(p.elo), interval(p.elo_low, p.elo_high), percent(p.los),
      signed(p.side_advantage), interval(p.side_advantage_low, p.side_advantage_high)]));
  }
}

const REPEAT_WORDS = {
  none: 'no pair repeated another',
  once: 'repeated pairs counted once: the seeds did not vary these matches',
  all: 'every pair counted: where other pairs with the same sides differ, each match weighs as often as it happens',
  mixed: 'counted once on some side assignments, in full on others',
};

function maps(summary) {
  const names = list(summary.entrants).map((e) => e.name ?? '?');
  const table = $('maps');
  table.append(heads([nameCell('th', 'map'), nameCell('th', 'repeated pairs'), 'pairs played', 'counted',
    ...names.map((n) => nameCell('th', n))]));
  for (const m of list(summary.maps)) {
    const per = list(m.entrants);
    const repeats = typeof m.repeats === 'string' ? m.repeats : '';
    const rule = nameCell('td', repeats === '' ? '—' : `${repeats}: ${REPEAT_WORDS[repeats] ?? ''}`, repeats === 'once' || repeats === 'mixed' ? 'name repeated' : '');
    table.append(row([nameCell('td', m.map ?? '?'), rule, m.pairs_played ?? '—', m.pairs_counted ?? '—',
      ...names.map((_, i) => {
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

// The LLR after each pair as a line between the two bounds, each labelled inside the plot.
function sprtPlot(course, lower, upper) {
  const width = 640, height = 260, left = 12, right = 12, top = 18, bottom = 30;
  const values = course.filter(finite);
  const low = Math.min(lower, ...values) * 1.1;
  const high = Math.max(upper, ...values) * 1.1;
  const x = (k) => left + (values.length <= 1 ? 0 : (k / (values.length - 1)) * (width - left - right));
  const y = (v) => top + ((high - v) / (high - low)) * (height - top - bottom);
  const plot = svg('svg', { id: 'sprt-plot', width, height, viewBox: `0 0 ${width} ${height}`, role: 'img' });
  plot.append(svg('title', {}, `LLR after each of ${values.length} pairs, between the bounds ${lower.toFixed(3)} and ${upper.toFixed(3)}`));
  for (const [v, name, colour, words] of [[upper, 'H1', '#7fdc8a', 'accept H1'], [0, '', '#556', ''], [lower, 'H0', '#ff8a80', 'accept H0']]) {
    plot.append(svg('line', { x1: left, x2: width - right, y1: y(v), y2: y(v), stroke: colour, 'stroke-dasharray': name ? '6 4' : '2 4', class: name ? `bound bound-${name}` : 'zero' }));
    // Above the upper bound, below the lower one: inside the plot, clear of the course between them.
    const labelY = name === 'H1' ? y(v) - 5 : name === 'H0' ? y(v) + 14 : y(v) - 4;
    plot.append(svg('text', { x: width - right - 4, y: labelY, fill: colour, 'font-size': 11, 'text-anchor': 'end', class: name ? `label label-${name}` : 'label' },
      name ? `${words} at ${v.toFixed(2)}` : '0'));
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
  const reach = s.elo1_accepting_h1;
  if (s.decision === 'none' && (Array.isArray(reach) || finite(s.elo1_accepting_h0_from))) {
    const parts = [];
    if (Array.isArray(reach)) parts.push(`H1 with elo1 from ${signed(reach[0])}${finite(reach[1]) ? ` to ${signed(reach[1])}` : ' on'}`);
    if (finite(s.elo1_accepting_h0_from)) parts.push(`H0 with elo1 from ${signed(s.elo1_accepting_h0_from)}`);
    p.append(el('br'), `These pairs would accept ${parts.join(', and ')} now.`);
  }
  const course = Array.isArray(s.course) ? s.course : list(data.course);
  if (finite(s.lower) && finite(s.upper)) $('sprt-figure').append(sprtPlot(course, s.lower, s.upper));
}

// Why W+T+L may be less than the matches played.
function counting(summary) {
  const played = count(summary.pairs_played), counted = count(summary.pairs_distinct);
  const parts = [];
  if (summary.pairs_played !== undefined) parts.push(`${plural(played, 'pair', 'pairs')} of matches played, ${counted} counted`);
  if (played > counted) {
    parts.push(`${played - counted} repeated an earlier pair move for move on a map and sides that never gave another match, `
      + 'so each such pair counts once (the seeds did not vary them; generated maps, --maps gen:WxH, do)');
  }
  if (count(summary.pairs_with_failure) > 0) {
    parts.push(`${plural(count(summary.pairs_with_failure), 'pair', 'pairs')} left out: a match of each failed and counted for nobody`);
  }
  if (parts.length > 0) $('counting').textContent = `${parts.join('; ')}. Wins, ties and losses count the matches of counted pairs.`;
}

function matches(data) {
  const names = list(data.summary.entrants).map((e) => e.name ?? '?');
  const table = $('matches');
  table.append(heads(['#', nameCell('th', 'map'), 'seed', nameCell('th', 'blue'), nameCell('th', 'red'), 'result', 'cycles',
    nameCell('th', 'what befell the bots'), nameCell('th', 'counts'), nameCell('th', 'replay')]));
  for (const m of list(data.matches)) {
    const link = nameCell('td');
    if (typeof m.page === 'string' && /^matches\/[0-9]+\/viewer\.html$/.test(m.page)) {
      const a = el('a', 'open in the viewer');
      a.href = m.page;
      link.append(a);
    } else {
      link.textContent = m.failure ? String(m.failure) : 'no replay';
    }
    const befell = [];
    if (typeof m.blueBots === 'string' && m.blueBots) befell.push(`blue: ${m.blueBots}`);
    if (typeof m.redBots === 'string' && m.redBots) befell.push(`red: ${m.redBots}`);
    if (m.forfeit === 'blue' || m.forfeit === 'red') befell.push(`${m.forfeit} lost on time`);
    const repeated = Number.isInteger(m.repeats);
    const counts = nameCell('td', repeated ? `repeats #${m.repeats}: counted there` : '', repeated ? 'name repeated' : '');
    const result = el('td', m.result ?? '?', m.result === 'failed' ? 'failed' : '');
    const tr = row([m.index, nameCell('td', m.map ?? '?'), m.seed, nameCell('td', names[m.blue] ?? '?'), nameCell('td', names[m.red] ?? '?'),
      result, m.cycles, nameCell('td', befell.join('; ')), counts, link]);
    tr.dataset.index = String(m.index);
    if (repeated) tr.classList.add('repeat');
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
  if (finite(s.side_advantage)) {
    $('side').textContent = `Side: blue plays ${signed(s.side_advantage)} Elo ${interval(s.side_advantage_low, s.side_advantage_high)} against red; `
      + `${s.mode === 'ab' ? 'the Elo above is' : 'the ratings above are'} free of it.`;
  }
  counting(s);
  standings(s);
  failureTable(s);
  sprt(data);
  pairings(s);
  matrix(data);
  maps(s);
  matches(data);
  $('message').hidden = true;
}
show();

// The side panel: one row per bot. Rows are built once per match and only their texts change
// with the cycle. Names and actions come from bots, so they only ever go in as text.

import { describeAction, describeStatus, lastAction, standsOnMap } from './match.js';
import { teamColour } from './mapView.js';

const FIELDS = ['name', 'team', 'life', 'grenades', 'action', 'status'];

const botTitle = (match, i) => {
  const { label, file } = match.bots[i];
  return file === '' ? label : `${label} (${file})`;
};

export class BotPanel {
  // onSelect(index) is called when the user clicks a row (or presses Enter on it).
  constructor(list, onSelect) {
    this.list = list;
    this.rows = [];
    list.addEventListener('click', (e) => this.pick(e));
    list.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') this.pick(e);
    });
    this.onSelect = onSelect;
  }

  pick(event) {
    const row = event.target.closest('li[data-index]');
    if (row) this.onSelect(Number(row.dataset.index));
  }

  setMatch(match) {
    this.list.replaceChildren();
    this.rows = match.bots.map((bot, i) => {
      const li = document.createElement('li');
      li.dataset.index = String(i);
      li.tabIndex = 0;
      li.className = 'bot';
      const cells = {};
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = teamColour(bot.team);
      li.append(swatch);
      for (const field of FIELDS) {
        const span = document.createElement('span');
        span.className = field;
        li.append(span);
        cells[field] = span;
      }
      cells.name.textContent = bot.label;
      cells.name.title = bot.file === '' ? bot.name : `${bot.name}, ${bot.file}`;
      cells.team.textContent = bot.team;
      this.list.append(li);
      return { li, cells };
    });
  }

  update(match, n, selected) {
    const bots = match.cycles[n].bots;
    this.rows.forEach(({ li, cells }, i) => {
      const s = bots[i];
      cells.life.textContent = `♥ ${s.life}`;
      cells.grenades.textContent = `● ${s.grenades}`;
      const last = lastAction(match, n, i);
      cells.action.textContent = last === null ? '—'
        : describeAction(last.action) + (last.cycle === n ? '' : ` (cycle ${last.cycle})`);
      cells.status.textContent = describeStatus(match, n, i);
      cells.status.classList.toggle('out-standing', !s.alive && standsOnMap(s));
      li.title = `${botTitle(match, i)}: ${cells.status.textContent}`;
      li.classList.toggle('out', !s.alive);
      li.classList.toggle('selected', i === selected);
      li.setAttribute('aria-selected', String(i === selected));
    });
  }
}

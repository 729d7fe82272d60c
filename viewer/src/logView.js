// The log up to the shown cycle: messages, talk and bot output. Lines have one fixed height
// and only those in view are on the page, so a seek costs the same at cycle 10 as at cycle
// 5,000 and every earlier line is still a scroll away. A bot's output stands right after
// its turn, under its name in its team's colour; while a bot is followed, only its output
// is shown (messages and talk stay).

import { logFor } from './match.js';
import { teamColour } from './mapView.js';

export const LOG_LINE_PX = 18;

export class LogView {
  // box scrolls; space gives it the height of all lines; lines holds the ones in view.
  constructor(box, space, lines, note) {
    this.box = box;
    this.space = space;
    this.lines = lines;
    this.note = note;
    this.match = null;
    this.view = null;
    this.count = -1;
    this.shown = [-1, -1];
    box.addEventListener('scroll', () => this.fill());
  }

  // Shows the lines up to cycle n, scrolled to the latest; selected: the followed bot or -1.
  update(match, n, selected = -1) {
    const view = logFor(match, selected);
    const count = view.logEnd[n];
    if (this.match === match && this.view === view && this.count === count) return;
    this.match = match;
    this.view = view;
    this.count = count;
    this.shown = [-1, -1];
    this.space.style.height = `${count * LOG_LINE_PX}px`;
    const lines = `${count} ${count === 1 ? 'line' : 'lines'}`;
    this.note.textContent = selected < 0 ? lines : `${lines}; bot output of ${match.bots[selected].name} only`;
    this.box.scrollTop = count * LOG_LINE_PX;
    this.fill();
  }

  // Puts the lines in view on the page.
  fill() {
    if (this.match === null) return;
    const first = Math.max(0, Math.floor(this.box.scrollTop / LOG_LINE_PX) - 2);
    const end = Math.min(this.count, first + Math.ceil(this.box.clientHeight / LOG_LINE_PX) + 4);
    if (this.shown[0] === first && this.shown[1] === end) return;
    this.shown = [first, end];
    const items = document.createDocumentFragment();
    for (let k = first; k < end; k++) items.append(this.line(this.view.log[k]));
    this.lines.style.top = `${first * LOG_LINE_PX}px`;
    this.lines.replaceChildren(items);
  }

  line(e) {
    const { match } = this;
    const li = document.createElement('li');
    li.className = `log-${e.kind.replace(/[^A-Za-z]/g, '')}`;
    if (e.kind === 'botLog') {
      // A bot that never took part (refused at joining) has only its file to go by.
      const bot = e.bot === null ? null : match.bots[e.bot];
      const name = document.createElement('span');
      name.className = 'log-bot';
      name.textContent = bot === null ? e.file : bot.name;
      if (bot !== null) name.style.color = teamColour(bot.team);
      const text = document.createElement('span');
      text.textContent = e.text;
      li.append(`${e.cycle}  `, name, ' › ', text);
      li.dataset.bot = e.bot === null ? '' : String(e.bot);
    } else {
      const who = e.bot === null ? '' : `${match.bots[e.bot].name}: `;
      const kind = e.kind === 'message' ? '' : `[${e.kind}] `;
      li.textContent = `${e.cycle}  ${kind}${who}${e.text}`;
    }
    li.title = li.textContent;
    return li;
  }

  clear() {
    this.match = null;
    this.view = null;
    this.count = -1;
    this.shown = [-1, -1];
    this.lines.replaceChildren();
    this.space.style.height = '0';
    this.note.textContent = '';
  }
}

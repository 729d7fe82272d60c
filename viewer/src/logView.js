// The log up to the shown cycle: messages, talk and bot output, each line wrapped in full.
// Only the latest lines are on the page (a seek costs the same at cycle 10 as at cycle
// 5,000); earlier ones come a block at a time from the button above them. A bot's output
// stands right after its turn, under its label in its team's colour; while a bot is
// followed, only its output is shown (messages and talk stay).

import { logFor } from './match.js';
import { teamColour } from './mapView.js';

export const LOG_BLOCK = 400;

export class LogView {
  // box scrolls; earlier is the button that shows more earlier lines; lines holds them.
  constructor(box, earlier, lines, note) {
    this.box = box;
    this.earlier = earlier;
    this.lines = lines;
    this.note = note;
    this.clear();
    earlier.addEventListener('click', () => this.showEarlier());
  }

  // Shows the lines up to cycle n, scrolled to the latest; selected: the followed bot or -1.
  update(match, n, selected = -1) {
    const view = logFor(match, selected);
    const count = view.logEnd[n];
    if (this.match === match && this.view === view && this.count === count) return;
    const growing = this.match === match && this.view === view && count > this.count && count - this.start <= 2 * LOG_BLOCK;
    if (growing) {
      this.lines.append(this.items(this.count, count));
    } else {
      this.start = Math.max(0, count - LOG_BLOCK);
      this.lines.replaceChildren(this.items(this.start, count, match, view));
    }
    this.match = match;
    this.view = view;
    this.count = count;
    const lines = `${count} ${count === 1 ? 'line' : 'lines'}`;
    this.note.textContent = selected < 0 ? lines : `${lines}; bot output of ${match.bots[selected].label} only`;
    this.showButton();
    this.box.scrollTop = this.box.scrollHeight;
  }

  // Puts the block of lines before the first shown above it, keeping what is in view still.
  showEarlier() {
    if (this.match === null || this.start === 0) return;
    const from = Math.max(0, this.start - LOG_BLOCK);
    const height = this.box.scrollHeight;
    this.lines.prepend(this.items(from, this.start));
    this.start = from;
    this.showButton();
    this.box.scrollTop += this.box.scrollHeight - height;
  }

  showButton() {
    this.earlier.hidden = this.start === 0;
    this.earlier.textContent = `${this.start} earlier ${this.start === 1 ? 'line' : 'lines'}: show ${Math.min(LOG_BLOCK, this.start)} more`;
  }

  items(from, end, match = this.match, view = this.view) {
    const items = document.createDocumentFragment();
    for (let k = from; k < end; k++) items.append(this.line(match, view.log[k]));
    return items;
  }

  line(match, e) {
    const li = document.createElement('li');
    li.className = `log-${e.kind.replace(/[^A-Za-z]/g, '')}`;
    if (e.kind === 'botLog') {
      // A bot that never took part (refused at joining) has only its file to go by.
      const bot = e.bot === null ? null : match.bots[e.bot];
      const name = document.createElement('span');
      name.className = 'log-bot';
      name.textContent = bot === null ? e.file : bot.label;
      name.title = bot === null ? e.file : `${bot.label} (${bot.file || bot.name})`;
      if (bot !== null) name.style.color = teamColour(bot.team);
      const text = document.createElement('span');
      text.textContent = e.text;
      li.append(`${e.cycle}  `, name, ' › ', text);
      li.dataset.bot = e.bot === null ? '' : String(e.bot);
    } else {
      const who = e.bot === null ? '' : `${match.bots[e.bot].label}: `;
      const kind = e.kind === 'message' ? '' : `[${e.kind}] `;
      li.textContent = `${e.cycle}  ${kind}${who}${e.text}`;
    }
    return li;
  }

  clear() {
    this.match = null;
    this.view = null;
    this.count = -1;
    this.start = 0;
    this.lines.replaceChildren();
    this.earlier.hidden = true;
    this.note.textContent = '';
  }
}

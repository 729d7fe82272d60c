// How fast the viewer seeks, in headless chromium: a seek to a cycle in the last tenth of a
// 5,000-cycle match against a seek to one in its second tenth (where the log already holds
// a whole block of lines), each from far away, in turns in the same page. Both are the same
// work when a seek shows its cycle without walking the match or its log from the start;
// one that did would cost several times more at the end. Prints the medians, their ratio
// and the target; exits non-zero when the ratio misses it.
//   cd viewer && npm ci && VARNOK_BUILD_DIR=../build node bench/seek.mjs
import { cleanups, openPage, scratch, startBrowser, writeMatchPage } from '../test/support/browser.mjs';
import { makeMatch } from '../test/support/make-match.mjs';

const target = 1.5;
const seeks = 300;

const onEnd = cleanups();
try {
  const context = await startBrowser(onEnd);
  const page = await openPage(context, writeMatchPage(scratch(onEnd), 'long', makeMatch({ cycles: 5000 })));
  const times = await page.evaluate((count) => {
    const v = window.varnokViewer;
    const early = [];
    const late = [];
    for (let k = 0; k < count; k++) {
      let t0 = performance.now();
      v.seek(500 + ((k * 37) % 500));
      early.push(performance.now() - t0);
      t0 = performance.now();
      v.seek(4500 + ((k * 53) % 500));
      late.push(performance.now() - t0);
    }
    return { early, late };
  }, seeks);
  if (page.errors.length > 0) throw new Error(`the page failed: ${page.errors.join('; ')}`);
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const late = median(times.late);
  const early = median(times.early);
  const ratio = late / early;
  const line = (...cells) => `${cells[0].padEnd(48)} ${cells.slice(1).map((c) => c.padStart(10)).join(' ')}`;
  console.log(line('figure', 'measured', 'baseline', 'ratio', 'target'));
  console.log(line('viewer seek to the end, 5,000 cycles, 64 x 48', `${late.toFixed(2)} ms`,
    `${early.toFixed(2)} ms`, ratio.toFixed(2), String(target)));
  process.exitCode = ratio <= target ? 0 : 1;
} finally {
  await onEnd.run();
}

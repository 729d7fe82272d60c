// What the browser tests share: Debian's chromium driven by playwright-core, the build's
// pages and tools, and made-up matches written as files.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');
export const buildDir = path.resolve(process.env.VARNOK_BUILD_DIR ?? path.join(sourceDir, 'build'));
export const arenaDir = path.join(buildDir, 'arena');
// Pictures the tests take are kept here for people to look at.
export const outputDir = path.join(buildDir, 'viewer-test');

export function buildFile(relative) {
  const file = path.join(buildDir, relative);
  if (!existsSync(file)) throw new Error(`${file} is missing: build the project first (scripts/test does)`);
  return file;
}

// Cleanups run, last first, by the suite's after hook: onEnd(fn) registers one.
export function cleanups() {
  const list = [];
  const onEnd = (fn) => list.push(fn);
  onEnd.run = async () => {
    while (list.length > 0) await list.pop()();
  };
  return onEnd;
}

// A scratch folder, removed at the end.
export function scratch(onEnd) {
  const dir = mkdtempSync(path.join(tmpdir(), 'varnok-viewer-'));
  onEnd(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts headless chromium with a fresh profile, closed at the end.
export async function startBrowser(onEnd) {
  const profile = scratch(onEnd);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VARNOK_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  onEnd(() => context.close());
  // Nothing may go to the network: the pages are whole files.
  await context.route(/^(?!file:|data:|blob:)/, (route) => route.abort());
  return context;
}

// A new page that records uncaught errors, console errors and every request.
export async function recordingPage(context) {
  const page = await context.newPage();
  page.errors = [];
  page.requests = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.on('pageerror', (e) => page.errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') page.errors.push(`console: ${m.text()}`);
  });
  return page;
}

// Opens url in a new page that records uncaught errors, console errors and every request.
export async function openPage(context, url) {
  const page = await recordingPage(context);
  await page.goto(url);
  await page.waitForFunction(() => window.varnokViewer !== undefined);
  return page;
}

// Opens a report page, recording errors and requests as openPage does; waits until the page
// has shown its data (its message hidden), or only until it has loaded when `shown` is false.
export async function openReport(context, url, { shown = true } = {}) {
  const page = await recordingPage(context);
  await page.goto(url);
  if (shown) await page.waitForSelector('#message', { state: 'hidden' });
  return page;
}

// A blank page on a made-up origin that serves the viewer's modules (/src/NAME) and the
// given files (/files/NAME from files[NAME]), for tests that call the modules themselves.
export async function openModulePage(context, files = {}) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(`pageerror: ${e.message}`));
  await page.route('http://viewer.test/**', (route) => {
    const { pathname } = new URL(route.request().url());
    if (pathname === '/') return route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>viewer modules</title>' });
    if (/^\/src\/[A-Za-z]+\.js$/.test(pathname)) {
      return route.fulfill({ contentType: 'text/javascript', path: path.join(sourceDir, 'viewer', pathname) });
    }
    const file = pathname.startsWith('/files/') ? files[decodeURIComponent(pathname.slice(7))] : undefined;
    if (file !== undefined) return route.fulfill({ contentType: 'application/octet-stream', path: file });
    return route.abort();
  });
  await page.goto('http://viewer.test/');
  return page;
}

// Writes match (an export object) and its one-file page; returns the page's file URL.
export function writeMatchPage(dir, name, match) {
  const json = path.join(dir, `${name}.json`);
  const html = path.join(dir, `${name}.html`);
  writeFileSync(json, JSON.stringify(match));
  execFileSync(buildFile('viewer/write_viewer_html'), [json, html]);
  return pathToFileURL(html).href;
}

// Writes report data (an object, or text as it is) into the tournament's report page; returns
// the page's file URL.
export function writeReportPage(dir, name, data) {
  const json = path.join(dir, `${name}.json`);
  const html = path.join(dir, `${name}.html`);
  writeFileSync(json, typeof data === 'string' ? data : JSON.stringify(data));
  execFileSync(buildFile('viewer/write_report_html'), [json, html]);
  return pathToFileURL(html).href;
}

export function emptyViewerUrl() {
  return pathToFileURL(buildFile('arena/viewer.html')).href;
}

export function savePicture(name) {
  mkdirSync(outputDir, { recursive: true });
  return path.join(outputDir, name);
}

// The RGB of canvas pixel (x, y) of the map, once a frame has passed (a resize redraws then).
export function mapPixel(page, x, y) {
  return page.evaluate(async ([px, py]) => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const c = document.getElementById('map');
    return Array.from(c.getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3));
  }, [Math.floor(x), Math.floor(y)]);
}

// Where the centre of cell (x, y) is on the map canvas when the whole map is shown: the map
// fills the canvas along one side and is centred along the other.
export async function cellCentre(page, map, x, y) {
  const { width, height } = await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const c = document.getElementById('map');
    return { width: c.width, height: c.height };
  });
  const scale = Math.min(width / map.width, height / map.height);
  return [(width - map.width * scale) / 2 + (x + 0.5) * scale, (height - map.height * scale) / 2 + (y + 0.5) * scale];
}

export const isTeamColour = {
  blue: ([r, g, b]) => b > 200 && r < 120 && g < 160,
  red: ([r, g, b]) => r > 200 && g < 100 && b < 100,
};

// Statistics of a list of milliseconds.
export function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)} ms, 95th ${at(0.95).toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms`;
}

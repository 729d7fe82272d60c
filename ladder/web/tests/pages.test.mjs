// The ladder's pages in chromium against a real `varnok-ladder serve` with two local workers
// playing real matches: a user logs in, uploads a bot that names itself and prints hostile
// text, follows its qualification, finds it on the ladder without a reload, opens one of its
// matches, steps the replay and reads the log; another user sees the match but not the log.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { cleanups, recordingPage, savePicture, scratch, startBrowser } from '../../../viewer/test/support/browser.mjs';
import { startLadder, starterVariant } from './support/ladder.mjs';

const onEnd = cleanups();
let ladder;
let dir;
let alice;
let bob;
let root;
let aliceBrowser;
let bobBrowser;

const hostileName = '</script><i>x</i>';
const hostilePrinted = '</script><script>window.pwned=1</script><img src=x onerror=window.pwned=1> \x1b[31mred\x1b[0m';

// A browser that reaches the ladder and nothing else.
async function ladderBrowser() {
  const context = await startBrowser(onEnd);
  await context.unrouteAll();
  await context.route((url) => url.origin !== ladder.url, (route) => route.abort());
  return context;
}

// Opens a page that records uncaught errors and what the CSP refused.
async function open(context, address) {
  const page = await recordingPage(context);
  if (address) await page.goto(ladder.url + address);
  return page;
}

async function logIn(context, token, next = '/') {
  const page = await open(context, `/login?next=${encodeURIComponent(next)}`);
  await page.fill('input[name=token]', token);
  await Promise.all([page.waitForURL(ladder.url + next), page.click('form.login button')]);
  return page;
}

before(async () => {
  dir = scratch(onEnd);
  // One new version an hour: alice's second upload is refused.
  ladder = await startLadder(onEnd, { settings: 'UploadsPerHour 1\n' });
  alice = ladder.addUser('alice');
  bob = ladder.addUser('bob');
  root = ladder.addUser('root', true);
  // An opponent already on the ladder, so that alice's bot has pairs to play.
  await ladder.submit(bob, 'Plain', starterVariant(dir, 'plain.py', { name: 'plain' }));
  aliceBrowser = await ladderBrowser();
  bobBrowser = await ladderBrowser();
});
after(() => onEnd.run());

describe('the ladder pages with a real server and workers', () => {
  let match;  // a rated match of alice's bot
  let side;   // her bot's side in it

  it('logs in with an HttpOnly SameSite=Strict cookie and serves no inline script', async () => {
    const page = await logIn(aliceBrowser, alice);
    const cookies = await aliceBrowser.cookies(ladder.url);
    const session = cookies.find((c) => c.name === 'varnok_session');
    assert.ok(session, 'a session cookie');
    assert.equal(session.httpOnly, true);
    assert.equal(session.sameSite, 'Strict');
    assert.equal(await page.evaluate(() => document.cookie.includes('varnok_session')), false);
    assert.equal(await page.locator('header .who').textContent(), 'alice');
    const answer = await page.request.get(ladder.url + '/');
    const policy = answer.headers()['content-security-policy'];
    assert.match(policy, /script-src 'self'/);
    assert.doesNotMatch(policy, /unsafe-inline|unsafe-eval/);
    assert.equal(await page.locator('script:not([src])').count(), 0);
    assert.deepEqual(page.errors, []);
  });

  it('follows an upload to its verdict and shows the new bot on an open ladder page without a reload', async () => {
    const standings = await open(aliceBrowser, '/');
    const upload = await open(aliceBrowser, '/upload');
    await upload.fill('input[name=bot]', 'Evil');
    await upload.setInputFiles('input[name=file]',
      starterVariant(dir, 'evil.py', { name: hostileName, printed: hostilePrinted }));
    await upload.click('#upload button');
    await upload.waitForSelector('#upload[data-verdict]', { timeout: 120_000 });
    assert.equal(await upload.getAttribute('#upload', 'data-verdict'), 'active', await upload.locator('#state').textContent());
    await upload.frameLocator('#replay').locator('#cycle').waitFor();
    await upload.screenshot({ path: savePicture('ladder-upload.png'), fullPage: true });

    await standings.waitForSelector('tr[data-bot="Evil"]', { timeout: 60_000 });
    assert.equal(await standings.locator('tr[data-bot="Evil"] td').nth(2).textContent(), 'alice');
    // Wait for a settled rated match of hers to open.
    const bot = await open(aliceBrowser, '/bots/Evil');
    const rated = bot.locator('table.matches tr', { hasText: 'rated' }).filter({ hasText: /win|loss|tie/ });
    await rated.first().waitFor({ timeout: 120_000 });
    match = await rated.first().locator('td a').first().textContent();
    side = await rated.first().locator('span.side').textContent();
    await standings.screenshot({ path: savePicture('ladder-standings.png'), fullPage: true });
    await bot.screenshot({ path: savePicture('ladder-bot.png'), fullPage: true });
    assert.deepEqual([...standings.errors, ...upload.errors, ...bot.errors], []);
  });

  it('shows a rejection with its reason and the bot\'s log, as text', async () => {
    const context = await ladderBrowser();
    await logIn(context, ladder.addUser('carol'));
    const upload = await open(context, '/upload');
    const file = `${dir}/broken.py`;
    writeFileSync(file, 'print("<b>loading</b>", flush=True)\nraise RuntimeError("<i>no</i>")\n');
    await upload.fill('input[name=bot]', 'Broken');
    await upload.setInputFiles('input[name=file]', file);
    await upload.click('#upload button');
    await upload.waitForSelector('#upload[data-verdict]', { timeout: 120_000 });
    assert.equal(await upload.getAttribute('#upload', 'data-verdict'), 'rejected');
    assert.notEqual((await upload.locator('#reason').textContent()).trim(), '');
    await upload.locator('#log').waitFor();
    assert.equal(await upload.locator('#progress b, #progress i').count(), 0, 'no element made of the bot\'s text');
    assert.deepEqual(upload.errors, []);
  });

  it('shows the match with its replay stepping in the viewer, the bot\'s name and printed line as text', async () => {
    const page = await open(aliceBrowser, `/matches/${match}`);
    const viewer = page.frameLocator('iframe.viewer');
    await viewer.locator('#cycle').waitFor();
    assert.match(await viewer.locator('#cycle').textContent(), /^cycle 0 \//);
    await viewer.locator('#forward').click();
    assert.match(await viewer.locator('#cycle').textContent(), /^cycle 1 \//);
    assert.ok((await viewer.locator('#bots').textContent()).includes(hostileName), 'the team name as text');
    assert.equal(await viewer.locator('#bots i, #log img').count(), 0, 'no element made of the name or the line');
    const frame = page.frames().find((f) => f !== page.mainFrame());
    assert.equal(await frame.evaluate(() => window.pwned), undefined);
    await page.screenshot({ path: savePicture('ladder-match.png'), fullPage: true });

    const logLink = page.locator(`a.log-link[href$="/logs/${side}"]`);
    assert.equal(await logLink.count(), 1, 'the owner has a link to her bot\'s log');
    await Promise.all([page.waitForURL(/\/logs\//), logLink.click()]);
    const lines = await page.locator('ol.log li').allTextContents();
    assert.ok(lines.some((l) => l.includes('</script><script>window.pwned=1</script><img src=x onerror=window.pwned=1> \\x1b[31mred')),
      `the printed line as text, its escape byte shown: ${lines[0]}`);
    assert.equal(await page.locator('main img, main script').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    await page.screenshot({ path: savePicture('ladder-log.png'), fullPage: true });
    assert.deepEqual(page.errors, []);
  });

  it('shows another user the match without the log, and refuses the log itself', async () => {
    const page = await logIn(bobBrowser, bob, `/matches/${match}`);
    await page.frameLocator('iframe.viewer').locator('#cycle').waitFor();
    // Bob owns the opponent: the link to his own bot's log, none to hers.
    const other = side === 'blue' ? 'red' : 'blue';
    assert.deepEqual(await page.locator('a.log-link').evaluateAll((as) => as.map((a) => a.getAttribute('href'))),
      [`/matches/${match}/logs/${other}`]);
    const answer = await page.goto(`${ladder.url}/matches/${match}/logs/${side}`);
    assert.equal(answer.status(), 403);
    assert.equal((await page.content()).includes('pwned'), false);
    const api = await page.request.get(`${ladder.url}/api/matches/${match}/logs/${side}`);
    assert.equal(api.status(), 403);
    // The replay bob's viewer was given has no lines of alice's bot.
    const replay = await page.goto(`${ladder.url}/matches/${match}/viewer`);
    assert.equal((await replay.text()).includes('pwned'), false);
  });

  it('exports the same ladder as CSV as the API gives', async () => {
    const page = await open(bobBrowser);
    const rows = (csv) => {
      const [head, ...lines] = csv.trim().split(/\r?\n/).map((l) => l.split(','));
      const at = (row, name) => row[head.indexOf(name)];
      return lines.map((r) => [at(r, 'bot'), Number(at(r, 'rank')), at(r, 'owner'), Number(at(r, 'pairs')), Number(at(r, 'rating'))]);
    };
    const fromApi = (api) => api.bots.map((b) => [b.bot, b.rank, b.owner, b.pairs, b.rating]);
    // The workers keep playing: a refit may fall between the two requests, not twice running.
    let csv;
    let api;
    for (let round = 0; round < 5; ++round) {
      csv = rows(await (await page.request.get(`${ladder.url}/ladder.csv`)).text());
      api = fromApi(await (await page.request.get(`${ladder.url}/api/ladder`)).json());
      if (JSON.stringify(csv) === JSON.stringify(api)) break;
    }
    assert.deepEqual(csv, api);
    assert.ok(csv.length >= 2);
  });

  it('refuses changes without the page\'s CSRF token, and from another site\'s form', async () => {
    const page = await open(aliceBrowser, '/');
    // The session cookie alone does not log out or upload.
    const logout = await page.request.post(`${ladder.url}/logout`, { form: { csrf: 'guess' } });
    assert.equal(logout.status(), 403);
    const upload = await page.request.post(`${ladder.url}/api/bots/Evil/versions`, { data: 'x' });
    assert.equal(upload.status(), 403);
    // With the token, the hour's uploads are used up.
    await page.goto(`${ladder.url}/upload`);
    const csrf = await page.inputValue('#upload input[name=csrf]');
    const again = await page.request.post(`${ladder.url}/api/bots/Evil/versions`,
      { data: 'print(1)\n', headers: { 'X-CSRF-Token': csrf } });
    assert.equal(again.status(), 429, await again.text());
    assert.ok(again.headers()['retry-after']);
    // A form on another site posts without the cookie (SameSite=Strict): alice stays logged in.
    await page.route('http://elsewhere.test/', (route) => route.fulfill({
      contentType: 'text/html',
      body: `<form method="post" action="${ladder.url}/logout"><input name="csrf" value="x"></form>`,
    }));
    await page.goto('http://elsewhere.test/');
    await Promise.all([page.waitForURL(`${ladder.url}/logout`), page.evaluate(() => document.forms[0].submit())]);
    assert.equal(await page.locator('h1').textContent(), '403');
    await page.goto(`${ladder.url}/`);
    assert.equal(await page.locator('header .who').textContent(), 'alice');
  });

  it('lets an admin suspend and resume a bot with the page\'s forms, and nobody else open the page', async () => {
    const refused = await open(bobBrowser);
    assert.equal((await refused.goto(`${ladder.url}/admin`)).status(), 403);

    const context = await ladderBrowser();
    const login = await open(context, '/login?next=%2Fadmin');
    await login.screenshot({ path: savePicture('ladder-login.png') });
    const page = await logIn(context, root, '/admin');
    assert.deepEqual(await page.locator('table.users td:first-child').allTextContents(), ['alice', 'bob', 'carol', 'root']);
    // The workers inside the server have no token, and are not shown as revoked for it.
    assert.deepEqual(await page.locator('table.workers td').evaluateAll((tds) => [tds[0].textContent, tds[2].textContent]),
      ['(local)', 'inside the server']);
    await page.screenshot({ path: savePicture('ladder-admin.png'), fullPage: true });
    const row = page.locator('table.bots tr', { hasText: 'Plain' });
    await Promise.all([page.waitForURL(`${ladder.url}/admin`), row.locator('button', { hasText: 'Suspend' }).click()]);
    assert.equal(await row.locator('.mark.suspended').count(), 1);
    const api = await (await page.request.get(`${ladder.url}/api/bots/Plain`)).json();
    assert.equal(api.suspended, true);
    await Promise.all([page.waitForURL(`${ladder.url}/admin`), row.locator('button', { hasText: 'Resume' }).click()]);
    assert.equal(await row.locator('.mark.suspended').count(), 0);
    assert.deepEqual(page.errors, []);
  });
});

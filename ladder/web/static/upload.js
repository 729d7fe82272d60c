// The upload page: sends the chosen file to the API as a new version of the named bot (with
// the page's CSRF token), then follows its qualification by asking for the version every
// second, and shows the verdict: the qualification's replay in the viewer and, on a
// rejection, the reason and the bot's log. Every text from the server is set as text.
'use strict';
(() => {
  const form = document.getElementById('upload');
  if (!form) return;
  const $ = (id) => document.getElementById(id);
  const csrf = form.elements.csrf.value;
  const headers = { 'X-CSRF-Token': csrf };

  function show(id, visible = true) { $(id).hidden = !visible; }
  function state(text) { $('state').textContent = text; }
  function link(href, text) {
    const a = document.createElement('a');
    a.href = href;
    a.textContent = text;
    return a;
  }
  async function json(answer) {
    try { return await answer.json(); } catch { return {}; }
  }
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function follow(bot, number) {
    const address = `/api/bots/${encodeURIComponent(bot)}/versions/${number}`;
    for (;;) {
      const answer = await fetch(address, { credentials: 'same-origin' });
      const version = await json(answer);
      if (!answer.ok) return state(`Cannot follow the version: ${version.error ?? answer.status}`);
      if (version.status !== 'qualifying') return verdict(bot, version);
      state(`${bot} v${number}: qualifying…`);
      await sleep(1000);
    }
  }

  async function verdict(bot, version) {
    const rejected = version.status === 'rejected';
    form.dataset.verdict = version.status;
    state(`${bot} v${version.number}: ${rejected ? 'rejected' : 'qualified'} (${version.status})`);
    $('reason').textContent = rejected ? version.reason : '';
    show('reason', rejected);
    const links = $('links');
    links.replaceChildren(link(`/bots/${encodeURIComponent(bot)}`, `The page of ${bot}`));
    const match = version.qualification;
    if (match == null) return;
    links.append(' · ', link(`/matches/${match}`, `the qualification, match ${match}`));
    // A bot that did not load leaves no replay, and perhaps no log: show what there is.
    const answer = await fetch(`/api/matches/${match}`, { credentials: 'same-origin' });
    const kept = answer.ok ? (await json(answer)).links ?? {} : {};
    if (kept.replay) {
      $('replay').src = `/matches/${match}/viewer`;
      show('replay');
    }
    if (!rejected) return;
    let text = '(the bot left no log)';
    if (kept.blueLog) {
      const log = await fetch(`/api/matches/${match}/logs/blue`, { credentials: 'same-origin' });
      text = log.ok ? await log.text() : `(no log: ${(await json(log)).error ?? log.status})`;
    }
    $('log').textContent = text || '(the bot printed nothing)';
    show('log-title');
    show('log');
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const bot = form.elements.bot.value.trim();
    const file = form.elements.file.files[0];
    if (!file) return;
    show('progress');
    show('reason', false);
    show('replay', false);
    show('log', false);
    show('log-title', false);
    $('links').replaceChildren();
    delete form.dataset.verdict;
    state(`Uploading ${file.name} (${file.size} bytes) as ${bot}…`);
    const answer = await fetch(`/api/bots/${encodeURIComponent(bot)}/versions`, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { ...headers, 'Content-Type': 'application/octet-stream' },
      body: file,
    });
    const posted = await json(answer);
    if (!answer.ok) {
      form.dataset.verdict = 'refused';
      return state(`Refused: ${posted.error ?? answer.status}`);
    }
    state(`${bot} v${posted.version}: ${posted.existing ? 'this file was uploaded before; ' : ''}${posted.status}`);
    return follow(bot, posted.version);
  });
})();

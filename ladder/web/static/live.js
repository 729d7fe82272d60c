// Keeps a page's main part current without a reload: every few seconds it asks the page's
// own address for the main part alone (?part=main), with the ETag it has; the server answers
// 304 while nothing changed, or the new part, which replaces the old.
'use strict';
(() => {
  const main = document.getElementById('main');
  const every = Number(main?.dataset.live);
  if (!main || !every) return;
  let etag = main.dataset.etag || '';
  let busy = false;
  async function refresh() {
    if (busy || document.hidden) return;
    busy = true;
    try {
      const url = new URL(location.href);
      url.searchParams.set('part', 'main');
      const answer = await fetch(url, { headers: etag ? { 'If-None-Match': etag } : {}, credentials: 'same-origin' });
      if (answer.status === 200) {
        const html = await answer.text();
        etag = answer.headers.get('ETag') || '';
        // The server's own HTML, every text in it escaped there.
        main.innerHTML = html;
        main.dataset.etag = etag;
        main.dispatchEvent(new CustomEvent('varnok:updated'));
      }
    } catch {
      // Offline for a moment: the next round tries again.
    } finally {
      busy = false;
    }
  }
  setInterval(refresh, every * 1000);
  document.addEventListener('visibilitychange', refresh);
})();

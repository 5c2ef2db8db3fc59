// Put into the page by both programs under measurement: reports DOMContentLoaded through
// the bridge, then times sequential no-op calls and reports the total.
(function () {
  const CALLS = 10000;
  const post = (cmd) => window.webkit.messageHandlers.tavli.postMessage({ cmd, args: {} });
  document.addEventListener('DOMContentLoaded', async () => {
    await post('bench_ready');
    const start = performance.now();
    for (let i = 0; i < CALLS; i++) await post('bench_noop');
    const ms = performance.now() - start;
    window.webkit.messageHandlers.tavli.postMessage({ cmd: 'bench_done', args: { ms, calls: CALLS } });
  });
})();

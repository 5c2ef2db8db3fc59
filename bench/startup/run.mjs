// Start-up and bridge round trip of the application's shell against a bare WebKitGTK
// window, measured alternately in the same run. Prints medians and ratios.
//   node run.mjs <bench_app> <bench_bare> <dist-dir> <probe.js> [runs]
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const [app, bare, dist, probe, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 5);

function measure(command, args) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), 'tavli-bench-'));
    const start = process.hrtime.bigint();
    const child = spawn(command, args, {
      env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data') },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const result = {};
    const timer = setTimeout(() => child.kill(), 120000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      if (line === 'ready') result.startMs = Number(process.hrtime.bigint() - start) / 1e6;
      const m = line.match(/^roundtrip ([\d.]+) (\d+)/);
      if (m) result.callMs = Number(m[1]) / Number(m[2]);
    });
    child.on('exit', () => {
      clearTimeout(timer);
      if (result.startMs === undefined || result.callMs === undefined) reject(new Error(`${command} gave no result`));
      else resolve(result);
    });
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const samples = { app: [], bare: [] };
for (let i = 0; i < runs; i++) {
  samples.bare.push(await measure(bare, [dist, probe]));
  samples.app.push(await measure(app, []));
}
const row = (name, key, goal, unit) => {
  const a = median(samples.app.map((s) => s[key]));
  const b = median(samples.bare.map((s) => s[key]));
  const ratio = a / b;
  console.log(`${name.padEnd(24)} app ${a.toFixed(3).padStart(9)} ${unit}  bare ${b.toFixed(3).padStart(9)} ${unit}  ` +
    `ratio ${ratio.toFixed(2)}  (goal <= ${goal}) ${ratio <= goal ? 'ok' : 'OVER'}`);
};
console.log(`median of ${runs} runs each`);
row('start to DOMContentLoaded', 'startMs', 1.15, 'ms');
row('bridge round trip', 'callMs', 1.3, 'ms');

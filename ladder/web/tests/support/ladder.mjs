// A real `varnok-ladder serve` for the pages' browser tests: a data folder of the test's,
// small settings (tiny generated maps, short matches), local workers, a port the system
// chooses; users made with the command line.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { arenaDir, buildFile, scratch, sourceDir } from '../../../../viewer/test/support/browser.mjs';

export const ladderProgram = () => buildFile('arena/varnok-ladder');

const smallSettings =
  'Maps gen:16x12\nCycleLimit 150\nQualifyMap gen:16x12\nQualifyCycleLimit 40\nPlacementPairs 2\n' +
  'LeaseSeconds 4\nMatchTimeout 120\nBotTimeLimit 1000\n';

export async function startLadder(onEnd, { workers = 2, settings = '' } = {}) {
  const dir = scratch(onEnd);
  const data = path.join(dir, 'data');
  execFileSync('mkdir', ['-p', data]);
  writeFileSync(path.join(data, 'ladder.cfg'), smallSettings + settings);
  const server = spawn(ladderProgram(), ['serve', '--data', data, '--listen', '127.0.0.1:0', '--workers', String(workers),
    '--arena', arenaDir], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let errors = '';
  server.stderr.on('data', (d) => { errors += d; });
  onEnd(() => new Promise((resolve) => {
    if (server.exitCode !== null) return resolve();
    server.once('exit', resolve);
    server.kill('SIGTERM');
  }));
  const url = await new Promise((resolve, reject) => {
    server.stdout.on('data', (d) => {
      output += d;
      const found = /on (http:\/\/127\.0\.0\.1:\d+)\//.exec(output);
      if (found) resolve(found[1]);
    });
    server.once('exit', (code) => reject(new Error(`the ladder stopped (${code}): ${errors}`)));
  });
  const run = (...args) => execFileSync(ladderProgram(), [...args, '--data', data], { cwd: dir, encoding: 'utf8' });
  return {
    url,
    dir,
    errors: () => errors,
    addUser: (name, admin = false) => run('user', 'add', name, ...(admin ? ['--admin'] : [])).trim(),
    // Uploads through `varnok-ladder submit`, which waits for the verdict.
    submit: (token, bot, file) => new Promise((resolve, reject) => {
      const child = spawn(ladderProgram(), ['submit', '--server', url, bot, file], {
        env: { ...process.env, VARNOK_LADDER_TOKEN: token }, stdio: ['ignore', 'pipe', 'pipe'],
      });
      let said = '';
      child.stdout.on('data', (d) => { said += d; });
      child.stderr.on('data', (d) => { said += d; });
      child.once('exit', (code) => (code === 0 ? resolve(said) : reject(new Error(`submit ${bot}: ${said}`))));
    }),
  };
}

// The starter bot in Python with a name and a printed line of its own (the team name and
// the first line of its log).
export function starterVariant(dir, file, { name, printed }) {
  let text = readFileSync(path.join(sourceDir, 'bot_starter', 'starter.py'), 'utf8');
  text = text.replace('NAME = "starter-bot"', `NAME = ${JSON.stringify(name)}`);
  if (printed !== undefined) {
    text = text.replace('        x.text = NAME\n', `        x.text = NAME\n        print(${JSON.stringify(printed)}, flush=True)\n`);
  }
  const out = path.join(dir, file);
  writeFileSync(out, text);
  return out;
}

// A wine session for a test file: an Xvfb of its own, a fresh wine prefix in a temporary folder
// and, when asked, a window manager (without one no window has the keyboard). Commands run with
// its display and prefix within a time limit.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const stepMs = 120000;

// Windows programs end their lines with CR LF.
export const unix = (text) => text.replaceAll('\r\n', '\n');

export async function startWineSession({ name, windowManager = false }) {
  const temp = mkdtempSync(path.join(tmpdir(), `velm-wine-${name}-`));
  // -r: no key repeat, which a loaded machine would turn into doubled letters.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset', '-r'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  let number = '';
  for await (const chunk of xvfb.stdio[3]) {
    number += chunk;
    if (number.includes('\n')) break;
  }
  const env = {
    ...process.env, DISPLAY: `:${number.trim()}`, WINEPREFIX: path.join(temp, 'prefix'), HOME: temp, WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml=;winemenubuilder.exe=d',
  };
  delete env.WAYLAND_DISPLAY;
  const manager = windowManager ? spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' }) : null;

  // Resolves with the exit code (or 'killed') and both outputs.
  const run = (command, args, { timeoutMs = stepMs } = {}) => new Promise((resolve) => {
    execFile(command, args, { env, timeout: timeoutMs, killSignal: 'SIGKILL', maxBuffer: 16 << 20 },
      (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 'killed') : 0, stdout: unix(stdout), stderr: unix(stderr) }));
  });
  const booted = await run('wineboot', ['-i'], { timeoutMs: 300000 });
  assert.equal(booted.code, 0, `wineboot failed: ${booted.stderr}`);

  return {
    env, temp, run,
    // Ends every program of the prefix.
    endPrograms: () => run('wineserver', ['-k']),
    async stop() {
      await run('wineserver', ['-k']);
      manager?.kill('SIGKILL');
      xvfb.kill('SIGKILL');
      rmSync(temp, { recursive: true, force: true });
    },
  };
}

// What the browser runs share: the built client served by the fake platform,
// opened in Debian's headless Chromium with a throwaway profile.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { startFakePlatform } from './fake-platform.mjs';

export const distDir = join(import.meta.dirname, '..', 'dist');
const axeScript = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

/** A fake platform and one page in a fresh browser; `close` ends both. */
export async function openClient({ width, height }) {
  assert.ok(existsSync(join(distDir, 'index.html')), 'web/dist is missing: run `npm run build` first');
  const platform = await startFakePlatform(distDir);
  const profileDir = mkdtempSync(join(tmpdir(), 'orvanta-chromium-'));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width, height },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  }).catch(async (failure) => {
    // The listening platform would keep the test process alive.
    await platform.close();
    rmSync(profileDir, { recursive: true, force: true });
    throw failure;
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    platform,
    page,
    async close() {
      await context.close();
      await platform.close();
      rmSync(profileDir, { recursive: true, force: true });
    },
  };
}

/** Waits, for at most five seconds, until `condition` holds; `what` names it when it does not. */
export async function waitUntil(condition, what = 'condition') {
  for (let i = 0; i < 200 && !(await condition()); i++) await new Promise((resolve) => setTimeout(resolve, 25));
  assert.ok(await condition(), `${what} not met in time`);
}

/** Runs every rule of axe-core on the whole page, but those named in
 * `unchecked`, and fails on any violation; `what` names the page's state. */
export async function noAxeViolations(page, what, unchecked = []) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axeScript });
  const options = { rules: Object.fromEntries(unchecked.map((rule) => [rule, { enabled: false }])) };
  const violations = await page.evaluate(async (options) => {
    const { violations } = await window.axe.run(document, options);
    return violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.html).join(' | ')}`);
  }, options);
  assert.deepEqual(violations, [], `axe-core on ${what}`);
}

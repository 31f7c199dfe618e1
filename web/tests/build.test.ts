// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const root = join(import.meta.dirname, '..');

// The style sheet, rule by rule, each declaration as it must come out of the build.
const styleSheet: [string, string[]][] = [
  [':root', ['font-family:Inter,ui-sans-serif,system-ui,sans-serif', 'color:#182238', 'background:#f5f7fb', 'font-synthesis:none', 'text-rendering:optimizeLegibility']],
  ['body', ['margin:0', 'min-width:320px']],
  ['main', ['max-width:820px', 'margin:8vh auto', 'padding:32px']],
  ['.panel', ['background:#fff', 'border:1px solid #e1e7f0', 'border-radius:16px', 'box-shadow:0 12px 40px #1822380d']],
  ['.narrow', ['max-width:460px']],
  ['.header', ['display:flex', 'justify-content:space-between', 'align-items:center', 'gap:16px']],
  ['.eyebrow', ['color:#526789', 'font-size:.8rem', 'font-weight:700', 'letter-spacing:.08em', 'text-transform:uppercase']],
  ['h1,h2,h3', ['margin-top:.35em']],
  ['form', ['display:grid', 'gap:18px', 'margin-top:28px']],
  ['label', ['display:grid', 'gap:8px', 'font-weight:600']],
  ['input', ['box-sizing:border-box', 'width:100%', 'border:1px solid #b9c4d5', 'border-radius:8px', 'padding:11px 12px', 'font:inherit']],
  ['button', ['border:0', 'border-radius:8px', 'background:#2455b5', 'color:#fff', 'padding:11px 16px', 'font:inherit', 'font-weight:700', 'cursor:pointer']],
  ['button:disabled', ['opacity:.55', 'cursor:wait']],
  ['button.secondary', ['background:#edf1f7', 'color:#243650']],
  ['.company-name', ['font-size:1.25rem', 'font-weight:700']],
  ['pre', ['overflow-x:auto', 'background:#f5f7fb', 'border-radius:8px', 'padding:16px']],
  ['[role=alert]', ['color:#a32828']],
];

let outDir: string;
let script: string;
let sheet: string;

beforeAll(() => {
  outDir = mkdtempSync(join(tmpdir(), 'orvanta-web-'));
  // A separate process, as `npm run build` runs it: the test runner's own
  // settings (NODE_ENV=test among them) must not shape the output.
  const env = { ...process.env, NODE_ENV: undefined, VITEST: undefined };
  execFileSync(process.execPath, [join(root, 'node_modules/vite/bin/vite.js'), 'build', '--outDir', outDir, '--emptyOutDir'], {
    cwd: root,
    env,
    stdio: 'ignore',
  });
  const assets = readdirSync(join(outDir, 'assets'));
  script = assets.find((name) => name.endsWith('.js'))!;
  sheet = assets.find((name) => name.endsWith('.css'))!;
}, 60_000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

describe('build output', () => {
  it('holds one page, one script module and one style sheet with content-hashed names', () => {
    expect(readdirSync(outDir).sort()).toEqual(['assets', 'index.html']);
    expect(readdirSync(join(outDir, 'assets')).sort()).toEqual([script, sheet].sort());
    expect(script).toMatch(/^index-[\w-]{8}\.js$/);
    expect(sheet).toMatch(/^index-[\w-]{8}\.css$/);
  });

  it('writes the style sheet with exactly its rules and declarations, in order', () => {
    const expected = styleSheet.map(([selector, declarations]) => `${selector}{${declarations.join(';')}}`).join('');
    // The minifier ends the sheet with one line feed.
    expect(readFileSync(join(outDir, 'assets', sheet), 'utf8')).toBe(`${expected}\n`);
  });

  it('writes the page with the script before the style sheet and an empty root', () => {
    expect(readFileSync(join(outDir, 'index.html'), 'utf8')).toBe(
      [
        '<!doctype html>',
        '<html lang="ru">',
        '  <head>',
        '    <meta charset="UTF-8" />',
        '    <meta name="viewport" content="width=device-width, initial-scale=1.0" />',
        '    <meta name="theme-color" content="#f5f7fb" />',
        '    <title>Orvanta</title>',
        `    <script type="module" crossorigin src="/assets/${script}"></script>`,
        `    <link rel="stylesheet" crossorigin href="/assets/${sheet}">`,
        '  </head>',
        '  <body>',
        '    <div id="root"></div>',
        '  </body>',
        '</html>',
        '',
      ].join('\n'),
    );
  });

  it('keeps the whole client under 25 KB', () => {
    const size = ['index.html', `assets/${script}`, `assets/${sheet}`]
      .map((file) => readFileSync(join(outDir, file)).length)
      .reduce((a, b) => a + b);
    expect(size).toBeLessThan(25 * 1024);
  });
});

// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const root = join(import.meta.dirname, '..');

/**
 * The source style sheet's rules as a minifier that only drops comments and
 * white space writes them: `selector{property:value;...}`, in source order.
 */
function sourceRules(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rule = /([^{}]+)\{([^{}]*)\}/g;
  // Only plain rules are understood; anything else (an at-rule, nesting) must
  // stop the test rather than slip past it.
  expect(text.replace(rule, '').trim(), 'text outside plain rules').toBe('');
  return [...text.matchAll(rule)].map(([, selector, body]) => {
    const declarations = body
      .split(';')
      .filter((declaration) => declaration.trim())
      .map((declaration) => {
        const colon = declaration.indexOf(':');
        return `${declaration.slice(0, colon).trim()}:${compact(declaration.slice(colon + 1))}`;
      });
    return `${compact(selector)}{${declarations.join(';')}}`;
  });
}

/** Drops the white space a minifier drops: at the ends, around commas; runs become one space. */
function compact(text: string): string {
  return text.trim().replace(/\s*,\s*/g, ',').replace(/\s+/g, ' ');
}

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

  it('begins with every rule of the base sheet, its declarations and their order unchanged', () => {
    const expected = sourceRules(readFileSync(join(root, 'src/styles.css'), 'utf8'));
    expect(expected).toHaveLength(17);
    const built = readFileSync(join(outDir, 'assets', sheet), 'utf8');
    // Rule by rule, so that a failure names the rule.
    const [base, additions] = [built.slice(0, expected.join('').length), built.slice(expected.join('').length)];
    expect(base.split(/(?<=\})/)).toEqual(expected);
    // The accessibility additions follow, none merged into a base rule.
    expect(additions).toMatch(/^main\{overflow-wrap:anywhere\}:focus-visible\{/);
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

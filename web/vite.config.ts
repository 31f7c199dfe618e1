import { defineConfig } from 'vitest/config';
import { sizeReport } from './size-report.ts';

export default defineConfig({
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    // The style sheet's declarations must come out exactly as written.
    cssMinify: 'esbuild',
  },
  plugins: [sizeReport()],
  test: {
    include: ['tests/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
  },
});

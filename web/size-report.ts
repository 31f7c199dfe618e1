import { brotliCompressSync } from 'node:zlib';
import type { Plugin } from 'vite';

/** Prints each built file's plain and Brotli size, then the whole client's. */
export function sizeReport(): Plugin {
  return {
    name: 'orvanta-size-report',
    apply: 'build',
    writeBundle(_options, bundle) {
      let total = 0;
      for (const file of Object.values(bundle)) {
        const bytes = Buffer.from(file.type === 'chunk' ? file.code : file.source);
        total += bytes.length;
        const brotli = brotliCompressSync(bytes).length;
        console.log(`size: ${file.fileName} ${bytes.length} B plain, ${brotli} B Brotli`);
      }
      console.log(`size: whole client ${total} B plain`);
    },
  };
}

// Builds the test page into a fresh temporary folder and returns that folder.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function buildRenderPage() {
  const outDir = await fs.mkdtemp(path.join(os.tmpdir(), 'tindrel-render-page-'));
  await build({ configFile: path.join(here, 'vite.config.mjs'), build: { outDir } });
  return outDir;
}

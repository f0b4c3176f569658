// What the page's test and its benchmark both need of a browser: the built site served over loopback, and
// Debian's Chromium launched headless through puppeteer-core on a profile of its own.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { extname, join } from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json' };

// Serves the files of the folder `site` ("/" is its index.html) on 127.0.0.1 at a free port, nothing outside
// it. Resolves to the server and its origin, "http://127.0.0.1:PORT".
export async function serveSite(site) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = join(site, path === '/' ? 'index.html' : path);
    if (!file.startsWith(site) || path.includes('..')) return response.writeHead(403).end();
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// Chromium at `executablePath`, headless, its profile in the folder `work`; `options` go to puppeteer's
// launch as well.
export function launchChromium(puppeteer, executablePath, work, options = {}) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${join(work, 'profile')}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, ...options });
}

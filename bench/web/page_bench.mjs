// Figures of the page for docs/performance.md (a measurement, not a test): apply on a score (BRENVAR_SCORE,
// by default the largest committed one) in the page and by the native program in the same run, the page's
// describe and excerpts on it, when the page and its score engraver were ready, the times from the score's
// choice to its first engraving shown and to page 1 of the whole score, and the site's transferred size
// (gzip); with BRENVAR_SCREENSHOT, a picture of the page after a run through its controls on
// BRENVAR_SHOT_SCORE. Run by scripts/web-bench with the same environment as scripts/web-test.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { createRequire } from 'node:module';
import { launchChromium, serveSite } from '../../tests/web/site_server.mjs';
import { gzipSync } from 'node:zlib';

const require = createRequire(join(process.env.BRENVAR_NPM, 'package.json'));
const puppeteer = require('puppeteer-core');
const { BRENVAR_SITE: site, BRENVAR_NATIVE: native, BRENVAR_DATA: data, CHROMIUM: chromium } = process.env;
const runs = 7;
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

const scores = readdirSync(join(data, 'scores')).filter((name) => name.endsWith('.musicxml'))
  .map((name) => join(data, 'scores', name));
const largest = process.env.BRENVAR_SCORE || scores.sort((a, b) => statSync(b).size - statSync(a).size)[0];
const work = mkdtempSync(join(tmpdir(), 'brenvar-web-bench-'));
copyFileSync(largest, join(work, basename(largest)));

const nativeMs = [];
for (let k = 0; k < runs; ++k) {
  const started = process.hrtime.bigint();
  spawnSync(native, ['apply', basename(largest), '--command', '8ths', '--json'], { cwd: work });
  nativeMs.push(Number(process.hrtime.bigint() - started) / 1e6);
}

const { server, origin } = await serveSite(site);
const browser = await launchChromium(puppeteer, chromium, work);
const page = await browser.newPage();
await page.goto(`${origin}/`);
const loadMs = await page.evaluate(async () => {
  await window.brenvar.ready;
  return performance.now();
});
// `runs` calls of window.brenvar[method] on the score, their times in ms.
const timed = (method, options) => page.evaluate(async (method, bytes, name, options, runs) => {
  const score = new Uint8Array(bytes);
  const times = [];
  for (let k = 0; k < runs; ++k) {
    const started = performance.now();
    await window.brenvar[method](score, name, options);
    times.push(performance.now() - started);
  }
  return times;
}, method, [...readFileSync(largest)], basename(largest), options, runs);
const pageMs = await timed('apply', { command: '8ths' });
const describeMs = await timed('describe', {});
const excerptsMs = await timed('excerpts', { command: '8ths' });
const engraversMs = await page.evaluate(() => window.brenvarPage.ready());
await (await page.$('#score-file')).uploadFile(largest);
await page.waitForSelector('#score-view svg', { timeout: 120000 });
await page.waitForFunction(() => window.brenvarPage.wholeEngravingMs() !== undefined, { timeout: 120000 });
const engravingMs = await page.evaluate(() => window.brenvarPage.firstEngravingMs());
const wholeEngravingMs = await page.evaluate(() => window.brenvarPage.wholeEngravingMs());
if (process.env.BRENVAR_SCREENSHOT) {
  const shot = await browser.newPage();
  await shot.setViewport({ width: 1200, height: 900 });
  await shot.goto(`${origin}/`);
  await shot.evaluate(() => window.brenvar.ready);
  await (await shot.$('#score-file')).uploadFile(process.env.BRENVAR_SHOT_SCORE || largest);
  await shot.waitForSelector('#score-view svg', { timeout: 120000 });
  await shot.click('#run');
  await shot.waitForSelector('#after svg', { timeout: 120000 });
  await shot.screenshot({ path: process.env.BRENVAR_SCREENSHOT, fullPage: true });
}
await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });

const size = (files) => files.reduce((sum, file) => {
  const bytes = readFileSync(join(site, file));
  return { raw: sum.raw + bytes.length, gzip: sum.gzip + gzipSync(bytes, { level: 9 }).length };
}, { raw: 0, gzip: 0 });
const kb = ({ raw, gzip }) => `${(raw / 1024).toFixed(0)} KiB, ${(gzip / 1024).toFixed(0)} KiB gzip`;
console.log(`score: ${basename(largest)} (${(statSync(largest).size / 1024).toFixed(0)} KiB), command 8ths, median of ${runs}`);
console.log(`apply, native program (whole process): ${median(nativeMs).toFixed(1)} ms`);
console.log(`apply, in the page (window.brenvar.apply): ${median(pageMs).toFixed(1)} ms (first ${pageMs[0].toFixed(1)} ms)`);
console.log(`describe, in the page (the score's parts, measures, text and opening): ${median(describeMs).toFixed(1)} ms`);
console.log(`excerpts, in the page (the whole score before and after, for Verovio): ${median(excerptsMs).toFixed(1)} ms`);
console.log(`page ready (module loaded) after ${loadMs.toFixed(0)} ms from navigation start, the score's engraver (Verovio in a worker) after ${engraversMs.toFixed(0)} ms`);
console.log(`first engraving of the score shown, from its choice: ${engravingMs.toFixed(0)} ms`);
console.log(`page 1 of the whole score shown, from its choice: ${wholeEngravingMs.toFixed(0)} ms`);
console.log(`module: ${kb(size(['brenvar-module.wasm', 'brenvar-module.js']))}`);
console.log(`Verovio: ${kb(size(['verovio/verovio-module.js', 'verovio/verovio.js']))}`);
console.log(`page code: ${kb(size(['index.html', 'style.css', 'main.js', 'brenvar.js', 'brenvar_worker.js', 'engraver.js', 'engraver_worker.js']))}`);

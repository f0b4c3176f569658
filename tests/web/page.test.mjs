// The page in a real browser (Debian's Chromium through puppeteer-core): window.brenvar.apply gives the
// native brenvar program's very bytes on every committed score and suite file for both commands; one pass
// through the controls; refusals in the program's words; a part name that is markup stays text; no request
// leaves the page's origin. Run by scripts/web-test, which names the folders in the environment.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { launchChromium, serveSite } from './site_server.mjs';

const require = createRequire(join(process.env.BRENVAR_NPM, 'package.json'));
const puppeteer = require('puppeteer-core');

const site = process.env.BRENVAR_SITE;
const native = process.env.BRENVAR_NATIVE;
const data = process.env.BRENVAR_DATA;
const fixtures = process.env.BRENVAR_WEB_FIXTURES;
// Reunion with every quarter note played short (tests/musicxml's shorten-quarters): a score that changes.
const played = process.env.BRENVAR_PLAYED;
const work = mkdtempSync(join(tmpdir(), 'brenvar-web-'));

let server, origin, browser, page;
const outside = [];
const pageErrors = [];

function chromium() {
  for (const name of [process.env.CHROMIUM, 'chromium', 'chromium-browser']) {
    if (!name) continue;
    const found = spawnSync('sh', ['-c', 'command -v "$0"', name], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('web-test: no chromium on PATH (scripts/setup installs it)');
}

before(async () => {
  ({ server, origin } = await serveSite(site));
  browser = await launchChromium(puppeteer, chromium(), work, { protocolTimeout: 600000 });
  page = await browser.newPage();
  // Every request of the page and of its workers, watched rather than intercepted: a paused request of a
  // worker that is starting can stay paused for good under puppeteer's interception.
  page.on('request', (request) => {
    const url = request.url();
    if (!(url.startsWith(origin + '/') || url.startsWith('blob:') || url.startsWith('data:'))) outside.push(url);
  });
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('dialog', (dialog) => {
    pageErrors.push(`a dialog opened: ${dialog.message()}`);
    dialog.dismiss();
  });
  await page.goto(`${origin}/`);
  await page.evaluate(() => window.brenvar.ready);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// Scores of which the program says something on "note:" lines: carried voices, put back and written.
const noted = [join(data, '..', '..', 'app', 'fixtures', 'carried.musicxml')].concat(
  ['divisions_raised', 'no_value_says_it', 'removed_rest_carries']
    .map((name) => join(data, '..', 'fixtures', 'writer', `${name}.musicxml`)));
const scores = ['scores', 'suite'].flatMap((folder) =>
  readdirSync(join(data, folder)).filter((name) => /\.(musicxml|xml|mxl)$/.test(name)).sort()
    .map((name) => join(data, folder, name))).concat([played], noted);

// apply in the page: the bytes and file name, or the refusal's message.
async function pageApply(path, options) {
  const bytes = [...readFileSync(path)];
  const name = path.split('/').pop();
  return page.evaluate(async (bytes, name, options) => {
    try {
      const result = await window.brenvar.apply(new Uint8Array(bytes), name, options);
      return { bytes: [...result.bytes], fileName: result.fileName, report: result.report, notes: result.notes };
    } catch (error) {
      return { error: error.message };
    }
  }, bytes, name, options);
}

// The native program on a copy of the score in a folder of its own, as the page runs it.
function nativeApply(path, command) {
  const name = path.split('/').pop();
  const folder = mkdtempSync(join(work, 'native-'));
  writeFileSync(join(folder, name), readFileSync(path));
  const run = spawnSync(native, ['apply', name, '--command', command, '--json'], { cwd: folder, encoding: 'utf8' });
  const result = { status: run.status, stderr: run.stderr };
  if (run.status === 0) {
    result.report = JSON.parse(run.stdout);
    result.bytes = readFileSync(join(folder, result.report.output));
  }
  rmSync(folder, { recursive: true, force: true });
  return result;
}

const programMessage = (stderr) => stderr.split('\n')
  .filter((line) => line !== '' && !line.startsWith('note: ') && !line.startsWith('Run brenvar --help'))
  .map((line) => line.replace(/^brenvar: /, '')).join('\n');

test('apply in the page writes the native program\'s bytes, file name, report and notes', async () => {
  assert.ok(scores.length > 50, `only ${scores.length} scores found in ${data}`);
  const withNotes = new Set();
  for (const path of scores) {
    for (const command of ['8ths', 'quarters']) {
      const label = `${path.split('/').pop()} ${command}`;
      const expected = nativeApply(path, command);
      const got = await pageApply(path, { command });
      if (expected.status !== 0) {
        assert.equal(got.error, programMessage(expected.stderr), label);
        continue;
      }
      assert.equal(got.error, undefined, label);
      assert.equal(got.fileName, expected.report.output, label);
      assert.ok(Buffer.from(got.bytes).equals(expected.bytes), `${label}: the bytes differ from the native program's`);
      assert.deepEqual(got.report, expected.report, label);
      assert.deepEqual(got.notes, expected.stderr.split('\n').filter((line) => line.startsWith('note: ')), label);
      if (got.notes.length > 0) withNotes.add(path);
    }
  }
  assert.deepEqual(noted.filter((path) => !withNotes.has(path)), [], 'scores whose notes were not compared');
});

test('a selection of parts, measures and staves is the native program\'s', async () => {
  const path = played;
  const cases = [
    { options: { command: 'quarters', measures: '5-12' }, args: ['--measures', '5-12'] },
    { options: { command: '8ths', staves: '1-1' }, args: ['--staves', '1-1'] },
    { options: { command: '8ths', measures: '999' }, args: ['--measures', '999'] },
    { options: { command: '8ths', parts: ['No such part'] }, args: ['--parts', 'No such part'] },
    { options: { command: 'halves' }, args: [] },
  ];
  for (const { options, args } of cases) {
    const folder = mkdtempSync(join(work, 'native-'));
    writeFileSync(join(folder, 'Reunion.played.musicxml'), readFileSync(path));
    const run = spawnSync(native, ['apply', 'Reunion.played.musicxml', '--command', options.command, '--json', ...args],
      { cwd: folder, encoding: 'utf8' });
    const got = await pageApply(path, options);
    const label = JSON.stringify(options);
    if (run.status === 0) {
      const report = JSON.parse(run.stdout);
      assert.ok(Buffer.from(got.bytes).equals(readFileSync(join(folder, report.output))), label);
      assert.deepEqual(got.report, report, label);
    } else {
      assert.ok(programMessage(run.stderr) !== '', label);
      assert.equal(got.error, programMessage(run.stderr), label);
    }
    rmSync(folder, { recursive: true, force: true });
  }
});

test('preview in the page reports as brenvar preview --json', async () => {
  const path = join(data, 'scores', 'Unclaimed_Gift.musicxml');
  const expected = JSON.parse(execFileSync(native, ['preview', 'Unclaimed_Gift.musicxml', '--command', '8ths',
    '--json'], { cwd: join(data, 'scores'), encoding: 'utf8' }));
  const bytes = [...readFileSync(path)];
  const got = await page.evaluate((bytes) =>
    window.brenvar.preview(new Uint8Array(bytes), 'Unclaimed_Gift.musicxml', { command: '8ths' }), bytes);
  assert.deepEqual(got, expected);
});

async function choose(path) {
  const input = await page.$('#score-file');
  await input.uploadFile(path);
  await page.waitForFunction(() => document.querySelector('#score-view svg') ||
    !document.querySelector('#error').hidden, { timeout: 120000 });
}

test('the controls: choose a score, run, red notes after, the download holds the result', async () => {
  await page.reload();
  await page.evaluate(() => window.brenvar.ready);
  const path = played;
  await choose(path);
  assert.equal(await page.$eval('#error', (element) => element.hidden), true);
  const [pagesShown, pageLabel] = await page.$eval('#pages', (element) =>
    [getComputedStyle(element).display !== 'none', element.textContent]);
  assert.equal(pagesShown, !/ of 1\s/.test(pageLabel), `page buttons and "${pageLabel}"`);
  assert.ok(await page.$$eval('#parts input[type=checkbox]', (boxes) => boxes.length > 0 && boxes.every((b) => b.checked)));
  await page.select('#command', 'quarters');
  await page.click('#run');
  await page.waitForFunction(() => document.querySelector('#after svg') || !document.querySelector('#error').hidden,
    { timeout: 120000 });
  assert.equal(await page.$eval('#error', (element) => element.textContent), '');
  assert.match(await page.$eval('#counts', (element) => element.textContent), /^\d+ notes? lengthened, /);
  const red = await page.$$eval('#after svg [color="#d00000"], #after svg [fill="#d00000"]', (found) => found.length);
  assert.ok(red > 0, 'no red notes in the after engraving');
  assert.ok(await page.$eval('#before svg', (svg) => svg.querySelectorAll('.note').length > 0));
  const download = await page.$eval('#download', async (link) => ({
    name: link.download, bytes: [...new Uint8Array(await (await fetch(link.href)).arrayBuffer())] }));
  const expected = nativeApply(path, 'quarters');
  assert.equal(download.name, expected.report.output);
  assert.ok(Buffer.from(download.bytes).equals(expected.bytes), 'the download is not the native program\'s result');
});

// The text of the score view's engraving once page 1 of the whole score last chosen is shown.
async function wholeScoreText() {
  await page.waitForFunction(() => window.brenvarPage.wholeEngravingMs() !== undefined, { timeout: 120000 });
  return page.$eval('#score-view svg', (svg) => svg.textContent);
}

test('a score of more measures than its opening: the opening first, then the whole score; the last choice wins', async () => {
  await page.reload();
  await page.evaluate(() => window.brenvar.ready);
  const input = await page.$('#score-file');
  // Fugue_1: 29 measures of four parts.
  await input.uploadFile(join(data, 'scores', 'Fugue_1.musicxml'));
  assert.match(await wholeScoreText(), /Violoncello/);
  const [first, whole] = await page.evaluate(() =>
    [window.brenvarPage.firstEngravingMs(), window.brenvarPage.wholeEngravingMs()]);
  assert.ok(first < whole, `the opening (${first} ms) was not shown before the whole score (${whole} ms)`);
  // Another score chosen while the fugue is still engraved: only the one chosen last is shown.
  await input.uploadFile(join(data, 'scores', 'Fugue_1.musicxml'));
  await input.uploadFile(played);
  const text = await wholeScoreText();
  assert.match(text, /Piano/);
  assert.doesNotMatch(text, /Violoncello/);
  assert.equal(await page.$eval('#score-name', (element) => element.textContent), played.split('/').pop());
});

test('bad scores are refused in the page in the program\'s words, and the page goes on', async () => {
  for (const name of ['not-musicxml.musicxml', 'malformed.musicxml']) {
    const path = join(fixtures, name);
    const expected = nativeApply(path, '8ths');
    assert.notEqual(expected.status, 0, name);
    await choose(path);
    assert.equal(await page.$eval('#error', (element) => element.textContent), programMessage(expected.stderr), name);
  }
  await choose(join(data, 'suite', '01c-Pitches-NoVoiceElement.xml'));
  assert.equal(await page.$eval('#error', (element) => element.hidden), true);
});

test('a part named with markup shows its characters and runs nothing', async () => {
  await choose(join(fixtures, 'markup-part-name.musicxml'));
  const label = await page.$eval('#parts label', (element) => element.textContent);
  assert.equal(label, '<img src=x onerror=alert(1)> (P1)');
  assert.equal(await page.$$eval('#parts img, #score-view img', (found) => found.length), 0);
  await page.click('#run');
  await page.waitForFunction(() => document.querySelector('#after svg') || !document.querySelector('#error').hidden,
    { timeout: 120000 });
  assert.equal(await page.$$eval('img', (found) => found.length), 0);
  assert.deepEqual(pageErrors, []);
});

test('the page asks for nothing outside its own origin', () => {
  assert.deepEqual(outside, []);
});

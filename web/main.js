// The Brenvar page's controls: a score chosen or dropped, engraved by Verovio; the command run through
// window.brenvar (web/brenvar.js) on the chosen parts and measures; before and after engraved, the counts,
// the notes and the result to download. Text from a score is only ever set as text. Verovio runs in workers
// (web/engraver.js): the score's opening and then its pages in one, the score kept loaded there; the before
// and after excerpts in two more, beside each other, started once the first score is shown.
import { brenvar } from './brenvar.js';
import { Engraver } from './engraver.js';

const $ = (id) => document.getElementById(id);
const engravers = { score: new Engraver(), before: new Engraver(), after: new Engraver() };

// generation: the score last chosen; the engravings of an earlier one are dropped when they come.
const state = { bytes: null, fileName: '', description: null, page: 1, pageCount: 0, downloadUrl: null,
  generation: 0, firstEngravingMs: undefined, wholeEngravingMs: undefined };

function showError(message) {
  $('error').textContent = message;
  $('error').hidden = message === '';
}
function setStatus(message) {
  $('status').textContent = message;
}

// An SVG of Verovio's put in `holder` as nodes, never as markup in the page: scripts and handlers dropped.
function showSvg(holder, svgText) {
  const parsed = new DOMParser().parseFromString(svgText, 'image/svg+xml');
  const svg = parsed.documentElement;
  holder.replaceChildren();
  if (svg.nodeName !== 'svg') return;
  for (const element of [svg, ...svg.querySelectorAll('*')]) {
    if (['script', 'foreignObject'].includes(element.localName)) {
      element.remove();
      continue;
    }
    for (const attribute of [...element.attributes]) {
      if (/^on/i.test(attribute.name) || /javascript:/i.test(attribute.value)) element.removeAttribute(attribute.name);
    }
  }
  holder.append(document.adoptNode(svg));
}

const engravingOptions = (width) => ({
  pageWidth: Math.max(800, Math.round(width * 2.5)), scale: 40, adjustPageHeight: true, footer: 'none',
  header: 'none', mnumInterval: 1, breaks: 'auto',
});

const optionsFor = (holder) => engravingOptions(holder.clientWidth || document.body.clientWidth);

function showPageLabel(page) {
  state.page = page;
  $('page-label').textContent = `Page ${page} of ${state.pageCount}`;
  $('page-prev').disabled = page <= 1;
  $('page-next').disabled = page >= state.pageCount;
}

async function showPage(page) {
  const generation = state.generation;
  const { svg } = await engravers.score.page(page);
  if (generation !== state.generation) return;
  showSvg($('score-view'), svg);
  showPageLabel(page);
}

// The score engraved: its opening first when it has more measures than that (a fraction of the layout), then
// page 1 of the whole score in its place. Times from the choice.
async function engraveScore(description, generation, started) {
  const holder = $('score-view');
  const options = optionsFor(holder);
  const count = description.measures.length;
  if (description.openingMeasures > 0 && description.openingMeasures < count) {
    // An opening that cannot be engraved is no failure: the whole score follows.
    const opening = await engravers.score.load(description.opening, options).catch(() => null);
    if (generation !== state.generation) return;
    if (opening) {
      showSvg(holder, opening.svg);
      state.firstEngravingMs = performance.now() - started;
      setStatus(`Engraving all ${count} measures…`);
    }
  }
  const { svg, pageCount } = await engravers.score.load(description.xml, options);
  if (generation !== state.generation) return;
  showSvg(holder, svg);
  state.wholeEngravingMs = performance.now() - started;
  state.firstEngravingMs ??= state.wholeEngravingMs;
  state.pageCount = pageCount;
  $('pages').hidden = pageCount <= 1;
  showPageLabel(1);
  // The excerpts' engravers started while the page waits for a command; a failure shows when they are used.
  for (const engraver of [engravers.before, engravers.after]) engraver.ready().catch(() => {});
}

function fillParts(parts) {
  const fieldset = $('parts');
  fieldset.replaceChildren();
  const legend = document.createElement('legend');
  legend.textContent = 'Parts';
  fieldset.append(legend);
  parts.forEach((part, k) => {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = true;
    box.value = part.id;
    box.id = `part-${k}`;
    label.htmlFor = box.id;
    label.append(box, document.createTextNode(part.name ? `${part.name} (${part.id})` : part.id));
    fieldset.append(label);
  });
}

function fillMeasures(numbers) {
  const printed = [...new Set(numbers.filter((number) => number !== ''))];
  for (const [id, selected] of [['measure-from', 0], ['measure-to', printed.length - 1]]) {
    const select = $(id);
    select.replaceChildren(...printed.map((number) => new Option(number, number)));
    select.selectedIndex = selected;
    select.disabled = printed.length === 0;
  }
}

async function openScore(file) {
  const started = performance.now();
  const generation = ++state.generation;
  Object.assign(state, { firstEngravingMs: undefined, wholeEngravingMs: undefined });
  showError('');
  $('result').hidden = true;
  $('pages').hidden = true;
  $('run').disabled = true;
  setStatus(`Reading ${file.name}…`);
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const description = await brenvar.describe(bytes, file.name);
    if (generation !== state.generation) return;
    Object.assign(state, { bytes, fileName: file.name, description });
    $('score-name').textContent = file.name;
    fillParts(description.parts);
    fillMeasures(description.measures);
    $('run').disabled = false;
    setStatus('Engraving…');
    await engraveScore(description, generation, started);
    if (generation === state.generation) setStatus('');
  } catch (error) {
    if (generation !== state.generation) return;
    setStatus('');
    showError(error.message);
  }
}

function jobOptions() {
  const options = { command: $('command').value };
  const boxes = [...$('parts').querySelectorAll('input[type=checkbox]')];
  const chosen = boxes.filter((box) => box.checked).map((box) => box.value);
  if (chosen.length === 0) throw new Error('Choose at least one part.');
  if (chosen.length < boxes.length) options.parts = chosen;
  if (!$('measure-from').disabled) options.measures = `${$('measure-from').value}-${$('measure-to').value}`;
  return options;
}

function countsText(counts) {
  const phrase = (count, one, many, what) => `${count} ${count === 1 ? one : many} ${what}`;
  const parts = [phrase(counts.notesLengthened, 'note', 'notes', 'lengthened'),
    phrase(counts.restsShortened, 'rest', 'rests', 'shortened'),
    phrase(counts.restsRemoved, 'rest', 'rests', 'deleted')];
  if (counts.otherChanges > 0) parts.push(phrase(counts.otherChanges, 'other change', 'other changes', ''));
  return parts.join(', ').trim();
}

async function run(event) {
  event.preventDefault();
  if (!state.bytes) return;
  showError('');
  $('run').disabled = true;
  setStatus('Running…');
  try {
    const options = jobOptions();
    const result = await brenvar.apply(state.bytes, state.fileName, options);
    const pictures = await brenvar.excerpts(state.bytes, state.fileName, options);
    $('counts').textContent = countsText(result.report.counts);
    $('notes').replaceChildren(...result.notes.map((line) => {
      const item = document.createElement('li');
      item.textContent = line;
      return item;
    }));
    if (state.downloadUrl) URL.revokeObjectURL(state.downloadUrl);
    state.downloadUrl = URL.createObjectURL(new Blob([result.bytes], { type: 'application/octet-stream' }));
    $('download').href = state.downloadUrl;
    $('download').download = result.fileName;
    $('download').textContent = `Download ${result.fileName}`;
    $('result').hidden = false;
    setStatus('Engraving before and after…');
    const generation = state.generation;
    const [before, after] = await Promise.all([
      engravers.before.load(pictures.before, optionsFor($('before'))),
      engravers.after.load(pictures.after, optionsFor($('after')))]);
    if (generation !== state.generation) return;
    showSvg($('before'), before.svg);
    showSvg($('after'), after.svg);
    setStatus('');
  } catch (error) {
    setStatus('');
    showError(error.message);
  } finally {
    $('run').disabled = false;
  }
}

$('score-file').addEventListener('change', () => {
  const file = $('score-file').files[0];
  if (file) openScore(file);
});
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer.files[0];
  if (file) openScore(file);
});
$('job').addEventListener('submit', run);
$('page-prev').addEventListener('click', () => showPage(state.page - 1));
$('page-next').addEventListener('click', () => showPage(state.page + 1));
// For measurements: a Promise of the time (from navigation) when the score's engraver had Verovio loaded; from
// the last score's choice,
// how long until its first engraving was shown (its opening, for a large score) and until page 1 of the
// whole score was.
const engraversReady = engravers.score.ready().then(({ readyAt }) => readyAt - performance.timeOrigin);
window.brenvarPage = Object.freeze({ ready: () => engraversReady, firstEngravingMs: () => state.firstEngravingMs,
  wholeEngravingMs: () => state.wholeEngravingMs });

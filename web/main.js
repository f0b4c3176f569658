// The Brenvar page's controls: a score chosen or dropped, engraved by Verovio; the command run through
// window.brenvar (web/brenvar.js) on the chosen parts and measures; before and after engraved, the counts,
// the notes and the result to download. Text from a score is only ever set as text.
import { brenvar } from './brenvar.js';
import createVerovioModule from './verovio/verovio-module.js';
import { VerovioToolkit } from './verovio/verovio.js';

const $ = (id) => document.getElementById(id);
const verovio = createVerovioModule().then((module) => new VerovioToolkit(module));

const state = { bytes: null, fileName: '', description: null, page: 1, pageCount: 0, downloadUrl: null };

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
  holder.append(document.importNode(svg, true));
}

const engravingOptions = (width) => ({
  pageWidth: Math.max(800, Math.round(width * 2.5)), scale: 40, adjustPageHeight: true, footer: 'none',
  header: 'none', mnumInterval: 1, breaks: 'auto',
});

async function engrave(xml, holder) {
  const toolkit = await verovio;
  toolkit.setOptions(engravingOptions(holder.clientWidth || document.body.clientWidth));
  if (!toolkit.loadData(xml)) throw new Error('Verovio could not engrave this score');
  const svg = toolkit.renderToSVG(1);
  showSvg(holder, svg);
  return toolkit.getPageCount();
}

async function showPage(page) {
  const toolkit = await verovio;
  state.page = page;
  showSvg($('score-view'), toolkit.renderToSVG(page));
  $('page-label').textContent = `Page ${page} of ${state.pageCount}`;
  $('page-prev').disabled = page <= 1;
  $('page-next').disabled = page >= state.pageCount;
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
  showError('');
  $('result').hidden = true;
  $('run').disabled = true;
  setStatus(`Reading ${file.name}…`);
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const description = await brenvar.describe(bytes, file.name);
    Object.assign(state, { bytes, fileName: file.name, description });
    $('score-name').textContent = file.name;
    fillParts(description.parts);
    fillMeasures(description.measures);
    $('run').disabled = false;
    setStatus('Engraving…');
    const started = performance.now();
    state.pageCount = await engrave(description.xml, $('score-view'));
    state.firstEngravingMs = performance.now() - started;
    $('pages').hidden = state.pageCount <= 1;
    await showPage(1);
    setStatus('');
  } catch (error) {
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
    await engrave(pictures.before, $('before'));
    await engrave(pictures.after, $('after'));
    // The toolkit holds the last excerpt now: the score's own pages are drawn again when asked.
    await (await verovio).loadData(state.description.xml);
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
// For measurements: how long the first engraving of the last score took.
window.brenvarPage = Object.freeze({ firstEngravingMs: () => state.firstEngravingMs });

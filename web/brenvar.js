// The page's scripting face, window.brenvar: the brenvar program's apply and preview over a score's bytes,
// run by the WebAssembly module of web/glue.cpp. Used by web/main.js and by scripts that drive the page.
import createBrenvarModule from './brenvar-module.js';

// The glue's result fields (web/glue.cpp).
const Field = { output: 0, outputName: 1, report: 2, notes: 3, error: 4, before: 5, after: 6, xml: 7, opening: 8 };

let module = null;
const ready = createBrenvarModule().then((loaded) => {
  module = loaded;
});
const decoder = new TextDecoder();

function resultBytes(field) {
  const at = module._brenvar_result(field);
  return module.HEAPU8.slice(at, at + module._brenvar_result_size(field));
}
function resultText(field) {
  return decoder.decode(resultBytes(field));
}

function asBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('brenvar: the score must be bytes (a Uint8Array or an ArrayBuffer)');
}

// Runs one job of the glue; rejects with the program's message when it refuses.
async function job(mode, bytes, fileName, options = {}) {
  await ready;
  const score = asBytes(bytes);
  const parts = options.parts === undefined ? [] : [].concat(options.parts);
  const at = module._malloc(Math.max(score.length, 1));
  let status;
  try {
    module.HEAPU8.set(score, at);
    status = module.ccall(
      'brenvar_job', 'number',
      ['string', 'string', 'number', 'number', 'string', 'string', 'string', 'string'],
      [mode, String(fileName ?? ''), at, score.length, String(options.command ?? ''),
        String(options.measures ?? ''), parts.map(String).join('\n'), String(options.staves ?? '')]);
  } finally {
    module._free(at);
  }
  if (status !== 0) throw new Error(resultText(Field.error));
}

function notes() {
  return resultText(Field.notes).split('\n').filter((line) => line !== '');
}

// The command run on the score and the result written, as `brenvar apply --json` does: the bytes written,
// their file name (NAME.brenvar.musicxml or NAME.brenvar.mxl), the JSON report and the "note:" lines.
async function apply(bytes, fileName, options) {
  await job('apply', bytes, fileName, options);
  return {
    bytes: resultBytes(Field.output),
    fileName: resultText(Field.outputName),
    report: JSON.parse(resultText(Field.report)),
    notes: notes(),
  };
}

// What the command would change, as `brenvar preview --json` reports it.
async function preview(bytes, fileName, options) {
  await job('preview', bytes, fileName, options);
  return JSON.parse(resultText(Field.report));
}

// The page's own helpers. describe: the score's parts ({id, name}), printed measure numbers, MusicXML text
// and opening (its first openingMeasures measures as MusicXML for Verovio, web/page_excerpts.h); excerpts: the selection before and after as MusicXML, the changed notes coloured, for Verovio.
async function describe(bytes, fileName) {
  await job('describe', bytes, fileName);
  return { ...JSON.parse(resultText(Field.report)), xml: resultText(Field.xml), opening: resultText(Field.opening) };
}
async function excerpts(bytes, fileName, options) {
  await job('excerpts', bytes, fileName, options);
  return { before: resultText(Field.before), after: resultText(Field.after), notes: notes() };
}

export const brenvar = Object.freeze({ ready, apply, preview, describe, excerpts });
window.brenvar = brenvar;

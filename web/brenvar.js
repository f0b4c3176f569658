// The page's scripting face, window.brenvar: the brenvar program's apply and preview over a score's bytes,
// run by the WebAssembly module of web/glue.cpp in a worker. Used by web/main.js and by scripts that drive
// the page.

// The module runs in a worker (web/brenvar_worker.js); each job's answer is matched to its request by id.
const worker = new Worker(new URL('./brenvar_worker.js', import.meta.url), { type: 'module' });
const waiting = new Map();
let next = 0;
const ready = new Promise((resolve, reject) => {
  worker.onmessage = ({ data }) => {
    if (data.ready === undefined) return;
    if (!data.ready) {
      reject(new Error(`brenvar: the module did not load: ${data.error}`));
      return;
    }
    worker.onmessage = ({ data: answer }) => {
      const { resolve: settle } = waiting.get(answer.id);
      waiting.delete(answer.id);
      settle(answer);
    };
    resolve();
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const error = new Error(`brenvar: the module's worker failed: ${event.message}`);
    reject(error);
    for (const { reject: refuse } of waiting.values()) refuse(error);
    waiting.clear();
  };
});

function asBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError('brenvar: the score must be bytes (a Uint8Array or an ArrayBuffer)');
}

// Runs one job of the glue; its result fields, or a rejection with the program's message when it refuses.
// The score is copied to the worker: the caller keeps its bytes.
async function job(mode, bytes, fileName, options = {}) {
  await ready;
  const score = asBytes(bytes);
  const answer = await new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, mode, bytes: score, fileName, options });
  });
  if (answer.status !== 0) throw new Error(answer.fields.error);
  return answer.fields;
}

function notes(fields) {
  return fields.notes.split('\n').filter((line) => line !== '');
}

// The command run on the score and the result written, as `brenvar apply --json` does: the bytes written,
// their file name (NAME.brenvar.musicxml or NAME.brenvar.mxl), the JSON report and the "note:" lines.
async function apply(bytes, fileName, options) {
  const fields = await job('apply', bytes, fileName, options);
  return {
    bytes: fields.output,
    fileName: fields.outputName,
    report: JSON.parse(fields.report),
    notes: notes(fields),
  };
}

// What the command would change, as `brenvar preview --json` reports it.
async function preview(bytes, fileName, options) {
  const fields = await job('preview', bytes, fileName, options);
  return JSON.parse(fields.report);
}

// The page's own helpers. describe: the score's parts ({id, name}), printed measure numbers, MusicXML text
// and opening (its first openingMeasures measures as MusicXML for Verovio, web/page_excerpts.h); excerpts:
// the selection before and after as MusicXML, the changed notes coloured, for Verovio.
async function describe(bytes, fileName) {
  const fields = await job('describe', bytes, fileName);
  return { ...JSON.parse(fields.report), xml: fields.xml, opening: fields.opening };
}
async function excerpts(bytes, fileName, options) {
  const fields = await job('excerpts', bytes, fileName, options);
  return { before: fields.before, after: fields.after, notes: notes(fields) };
}

export const brenvar = Object.freeze({ ready, apply, preview, describe, excerpts });
window.brenvar = brenvar;

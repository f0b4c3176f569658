// The brenvar program's jobs in a worker of their own, so that a large score never holds up the page: the
// WebAssembly module of web/glue.cpp, one job at a time. Posts {ready: true} once the module is loaded (or
// {ready: false, error}); answers {id, mode, bytes, fileName, options} with {id, status, fields}: the glue's
// result fields, the output bytes as a Uint8Array (transferred) and the rest as text. Used by web/brenvar.js.
import createBrenvarModule from './brenvar-module.js';

// The glue's result fields (web/glue.cpp).
const Field = { output: 0, outputName: 1, report: 2, notes: 3, error: 4, before: 5, after: 6, xml: 7, opening: 8 };
const decoder = new TextDecoder();

function runJob(module, { mode, bytes, fileName, options }) {
  const parts = options.parts === undefined ? [] : [].concat(options.parts);
  const at = module._malloc(Math.max(bytes.length, 1));
  let status;
  try {
    module.HEAPU8.set(bytes, at);
    status = module.ccall(
      'brenvar_job', 'number',
      ['string', 'string', 'number', 'number', 'string', 'string', 'string', 'string'],
      [mode, String(fileName ?? ''), at, bytes.length, String(options.command ?? ''),
        String(options.measures ?? ''), parts.map(String).join('\n'), String(options.staves ?? '')]);
  } finally {
    module._free(at);
  }
  const resultBytes = (field) => {
    const start = module._brenvar_result(field);
    return module.HEAPU8.slice(start, start + module._brenvar_result_size(field));
  };
  const fields = {};
  for (const [name, field] of Object.entries(Field)) {
    fields[name] = name === 'output' ? resultBytes(field) : decoder.decode(resultBytes(field));
  }
  return { status, fields };
}

createBrenvarModule().then((module) => {
  self.onmessage = ({ data }) => {
    try {
      const { status, fields } = runJob(module, data);
      self.postMessage({ id: data.id, status, fields }, [fields.output.buffer]);
    } catch (error) {
      self.postMessage({ id: data.id, status: -1, fields: { error: `internal error: ${error.message}` } });
    }
  };
  self.postMessage({ ready: true });
}, (error) => self.postMessage({ ready: false, error: String(error?.message ?? error) }));

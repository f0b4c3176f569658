// One Verovio toolkit in a worker of its own, so that laying out a large score never holds up the page.
// Messages {id, op: 'load', xml, options, page} (the score loaded and one page drawn, with the page count),
// {id, op: 'page', page} and {id, op: 'ready'} (answered once Verovio is loaded, with the time then since the
// epoch in ms, readyAt); each answered with {id, svg, pageCount}, {id, readyAt} or {id, error}. Used by
// web/engraver.js.
import createVerovioModule from './verovio/verovio-module.js';
import { VerovioToolkit } from './verovio/verovio.js';

// A measure of notes, engraved once as soon as Verovio is loaded: the browser compiles a WebAssembly
// function at its first call, and without this the first score paid for the code every score needs (its
// first engraving took half as long again).
const firstMeasure = '<?xml version="1.0" encoding="UTF-8"?><score-partwise version="4.0"><part-list>' +
  '<score-part id="P1"><part-name>A</part-name></score-part></part-list><part id="P1"><measure number="1">' +
  '<attributes><divisions>2</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>' +
  '<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>' +
  '<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><type>eighth</type>' +
  '<beam number="1">begin</beam></note><note><pitch><step>D</step><alter>1</alter><octave>5</octave></pitch>' +
  '<duration>1</duration><type>eighth</type><accidental>sharp</accidental><beam number="1">end</beam></note>' +
  '<note><rest/><duration>2</duration><type>quarter</type></note><note><pitch><step>E</step><octave>4</octave>' +
  '</pitch><duration>4</duration><type>half</type></note></measure></part></score-partwise>';

const toolkit = createVerovioModule().then((module) => {
  const verovio = new VerovioToolkit(module);
  verovio.setOptions({ adjustPageHeight: true, footer: 'none', header: 'none', breaks: 'auto' });
  if (verovio.loadData(firstMeasure)) verovio.renderToSVG(1);
  return verovio;
});

async function answer({ op, xml, options, page }) {
  const verovio = await toolkit;
  if (op === 'ready') return { readyAt: performance.timeOrigin + performance.now() };
  if (op === 'load') {
    verovio.setOptions(options);
    if (!verovio.loadData(xml)) throw new Error('Verovio could not engrave this score');
  } else if (op !== 'page') {
    throw new Error(`unknown engraving request '${op}'`);
  }
  return { svg: verovio.renderToSVG(page), pageCount: verovio.getPageCount() };
}

self.onmessage = async ({ data }) => {
  try {
    self.postMessage({ id: data.id, ...(await answer(data)) });
  } catch (error) {
    self.postMessage({ id: data.id, error: error.message });
  }
};

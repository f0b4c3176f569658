// An engraver of the page: Verovio in a worker of its own (web/engraver_worker.js), one score at a time,
// started by the first request (each worker compiles Verovio for itself: seconds when several start at
// once). load gives page 1 of the score (or `page`) as SVG text with the page count; page another page of
// the score last loaded; ready settles once Verovio is loaded (with readyAt, the time then since the epoch).
// Requests are answered in order. Used by web/main.js.
export class Engraver {
  constructor() {
    this.worker = null;
    this.waiting = new Map();
    this.next = 0;
  }

  start() {
    this.worker = new Worker(new URL('./engraver_worker.js', import.meta.url), { type: 'module' });
    this.worker.onmessage = ({ data }) => {
      const { resolve, reject } = this.waiting.get(data.id);
      this.waiting.delete(data.id);
      if (data.error !== undefined) reject(new Error(data.error));
      else resolve(data);
    };
    // The worker itself failed (its script did not load): every request waiting is refused.
    this.worker.onerror = (event) => {
      event.preventDefault();
      for (const { reject } of this.waiting.values()) reject(new Error(`the engraver failed: ${event.message}`));
      this.waiting.clear();
    };
  }

  request(message) {
    if (!this.worker) this.start();
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, ...message });
    });
  }

  load(xml, options, page = 1) {
    return this.request({ op: 'load', xml, options, page });
  }

  page(page) {
    return this.request({ op: 'page', page });
  }

  ready() {
    return this.request({ op: 'ready' });
  }
}

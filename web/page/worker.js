// The page's worker: runs the convert job (core.js over the WebAssembly
// build) off the page's thread, so that the page stays responsive, and
// says how far a long file has been read.
/* global importScripts, makeSeqconvCore, createSeqconv */
"use strict";
importScripts("core.js");

// SIMD128 where the browser has it, else the portable build (the page's
// ?form=portable or ?form=simd chooses one).
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                   65, 0, 253, 15, 253, 98, 11]);
let core = null;
let form = null;

async function ready(asked) {
  if (core) return;
  form = asked === "portable" || asked === "simd" ? asked : WebAssembly.validate(SIMD_PROBE) ? "simd" : "portable";
  const suffix = form === "simd" ? "-simd" : "";
  importScripts("seqconv-web" + suffix + ".js");
  const response = await fetch("seqconv-web" + suffix + ".wasm");
  const wasm = await WebAssembly.compile(await response.arrayBuffer());
  core = makeSeqconvCore(createSeqconv, wasm);
}

// The files given, kept here by number: each is sent once, and read
// again for each choice the page makes.
const files = new Map();

self.onmessage = async (event) => {
  const { id, op, file, name, bytes, options, form: asked } = event.data;
  if (bytes) files.set(file, new Uint8Array(bytes));
  try {
    await ready(asked);
    let last = -1;
    const progress = (read, size) => {
      const percent = size > 0 ? Math.floor((100 * read) / size) : 100;
      if (percent !== last) self.postMessage({ id, progress: { read, size } });
      last = percent;
    };
    const input = files.get(file);
    const result = op === "guess" ? await core.guess(input, { name, top: 3 })
                                  : await core.convert(input, Object.assign({ name, pieces: true }, options), progress);
    // (The result's pieces handed over, not copied.)
    self.postMessage({ id, result, form }, op === "convert" && result.bytes ? result.bytes.map((p) => p.buffer) : []);
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};

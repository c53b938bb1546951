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

self.onmessage = async (event) => {
  const { id, op, name, bytes, options, form: asked } = event.data;
  try {
    await ready(asked);
    let last = -1;
    const progress = (read, size) => {
      const percent = size > 0 ? Math.floor((100 * read) / size) : 100;
      if (percent !== last) self.postMessage({ id, progress: { read, size } });
      last = percent;
    };
    const result = op === "guess" ? await core.guess(new Uint8Array(bytes), { name, top: 3 })
                                  : await core.convert(new Uint8Array(bytes), Object.assign({ name }, options), progress);
    self.postMessage({ id, result, form });
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};

// seqconv for Node: guess(bytes, {top}) and convert(bytes, {from, to,
// lineEnds, bom}), by the commands' own code compiled to WebAssembly.
"use strict";
const fs = require("fs");
const path = require("path");
const makeCore = require("./core.js");

// SIMD128 where this Node has it (the same test the page makes), else
// the portable build; SEQCONV_FORM=portable|simd chooses one.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
                                   65, 0, 253, 15, 253, 98, 11]);

function chosenForm() {
  const asked = process.env.SEQCONV_FORM;
  if (asked === "portable" || asked === "simd") return asked;
  return WebAssembly.validate(SIMD_PROBE) ? "simd" : "portable";
}

let core = null;
function loaded() {
  if (!core) {
    const form = chosenForm();
    const suffix = form === "simd" ? "-simd" : "";
    const createSeqconv = require(path.join(__dirname, "seqconv-web" + suffix + ".js"));
    const wasm = new WebAssembly.Module(fs.readFileSync(path.join(__dirname, "seqconv-web" + suffix + ".wasm")));
    core = { form, api: makeCore(createSeqconv, wasm) };
  }
  return core;
}

function asBytes(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new TypeError("seqconv: bytes must be a Uint8Array, a Buffer or an ArrayBuffer");
}

async function guess(bytes, options = {}) {
  return loaded().api.guess(asBytes(bytes), options);
}

async function convert(bytes, options = {}) {
  return loaded().api.convert(asBytes(bytes), options);
}

function form() {
  return loaded().form;
}

module.exports = { guess, convert, form };

// The npm package against the native commands, file by file: the same
// bytes, the same report line and status as seqconv-convert -o, the same
// verdict and reasons as seqconv-guess, for every kind of file and the
// options the page offers. Run by tests/web.sh with node --test:
//   SEQCONV_PACKAGE  the package installed (a folder holding node_modules/seqconv)
//   SEQCONV_BIN      the native build's folder (seqconv-convert/, seqconv-guess/ in it)
//   SEQCONV_SAMPLES  a tree of files of every kind (tests/make_kinds.py)
//   SEQCONV_FORM     portable or simd: the build the package runs
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { files } from "../../../tests/web_harness.mjs";

const require = createRequire(path.join(path.resolve(process.env.SEQCONV_PACKAGE), "package.json"));
const seqconv = require("seqconv");
const esm = await import(require.resolve("seqconv").replace(/index\.cjs$/, "index.mjs"));
const bin = path.resolve(process.env.SEQCONV_BIN);
const samples = path.resolve(process.env.SEQCONV_SAMPLES);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "seqconv-npm-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));

// seqconv-convert -o on a copy of the file under its own name, in a
// folder of its own: its result, report line (the path as the package
// gives it) and status.
function native(file, args) {
  const dir = fs.mkdtempSync(path.join(scratch, "n-"));
  const name = path.basename(file);
  fs.copyFileSync(file, path.join(dir, name));
  const run = spawnSync(path.join(bin, "seqconv-convert", "seqconv-convert"),
                        ["-q", "--report", "report.tsv", "-o", "result", ...args, "--", name], { cwd: dir });
  const report = fs.readFileSync(path.join(dir, "report.tsv"), "utf8").split("\n")[1].split("\t");
  const result = fs.existsSync(path.join(dir, "result")) ? fs.readFileSync(path.join(dir, "result")) : null;
  return { status: run.status, report, result, stderr: run.stderr.toString() };
}

const CHOICES = [[], ["--line-ends", "lf"], ["--line-ends", "crlf"], ["--bom", "add"], ["--from", "cp1252"],
                 ["--to", "cp437"]];

function optionsOf(args) {
  const options = {};
  for (let i = 0; i < args.length; i += 2)
    options[{ "--line-ends": "lineEnds", "--bom": "bom", "--from": "from", "--to": "to" }[args[i]]] = args[i + 1];
  return options;
}

test("the build asked for runs", () => {
  assert.equal(seqconv.form(), process.env.SEQCONV_FORM);
});

test("convert gives seqconv-convert's bytes, report and status on every kind of file", async () => {
  const kinds = new Set();
  for (const file of files(samples)) {
    for (const args of CHOICES) {
      const want = native(file, args);
      const got = await seqconv.convert(fs.readFileSync(file), { name: path.basename(file), ...optionsOf(args) });
      const what = path.relative(samples, file) + " " + args.join(" ");
      assert.equal(got.status, want.status, what + ": status");
      assert.deepEqual(got.bytes === null ? null : Buffer.from(got.bytes), want.result, what + ": bytes");
      const r = got.report;
      assert.deepEqual([JSON.stringify(r.file), r.kind, r.page, String(r.times), r.sure ? "yes" : "no", r.action,
                        String(r.bytesIn), String(r.bytesOut), String(r.linesKept), r.lineEndsIn, r.lineEndsOut,
                        r.message], want.report, what + ": report");
      assert.equal(got.messages.join("\n"), want.stderr.trimEnd(), what + ": messages");
      kinds.add(r.kind + "/" + r.action);
    }
  }
  // Every kind met, converted and not.
  for (const k of ["code-page/converted", "ascii/kept", "utf-8/kept", "utf-16le/converted", "utf-16be/converted",
                   "mojibake/converted", "mixed/converted", "code-page/unsure", "binary/skipped", "utf-8-stray/refused"])
    assert.ok(kinds.has(k), "no file of " + k + " among " + [...kinds].join(", "));
});

test("guess gives seqconv-guess's verdict and reasons", async () => {
  for (const file of files(samples)) {
    const name = path.basename(file);
    const dir = path.dirname(file);
    const guessBin = path.join(bin, "seqconv-guess", "seqconv-guess");
    const tsv = spawnSync(guessBin, ["--format", "tsv", "--", name], { cwd: dir }).stdout.toString().split("\n")[1].split("\t");
    const ranked = spawnSync(guessBin, ["-n", "3", "--", name], { cwd: dir }).stdout.toString().trimEnd().split("\n")
      .map((l) => l.slice(name.length + 2));
    const g = await esm.guess(fs.readFileSync(file), { name, top: 3 });
    assert.deepEqual([g.kind, g.page ?? "-", String(g.times), g.sure ? "yes" : "no", g.reason], tsv.slice(1, 6), name);
    assert.deepEqual(g.lines, ranked, name + ": -n 3");
    assert.ok(g.candidates.length >= 1 || g.kind !== "code-page", name + ": no candidates");
  }
});

test("bytes in every shape Node has are taken; anything else is refused", async () => {
  const text = fs.readFileSync(files(samples).find((f) => f.includes("cp437")));
  const buffer = text.buffer.slice(text.byteOffset, text.byteOffset + text.byteLength);
  const a = await seqconv.convert(text);
  const b = await seqconv.convert(new Uint8Array(buffer));
  const c = await seqconv.convert(buffer);
  const d = await seqconv.convert(new DataView(buffer));
  assert.ok(a.bytes && a.bytes.length > text.length);
  for (const other of [b, c, d]) assert.deepEqual(other.bytes, a.bytes);
  await assert.rejects(seqconv.convert("a string"), TypeError);
});

// The web page's speed against the native command: one file of CP437
// (100 MiB by default) converted in Debian's chromium by the page (its
// worker, the WebAssembly build it chooses, or ?form=portable|simd) and
// by the npm package in Node, each timed from the request to the bytes
// back, beside seqconv-convert -o on the same file. Medians of --runs.
// Needs what tests/web.sh installs and builds (build/web-test).
// usage: node bench/web_speed.mjs NATIVE_BUILD [--mib N] [--runs N]
import { spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { serve, browser, open } from "../tests/web_harness.mjs";

const args = process.argv.slice(2);
const native = path.resolve(args[0] || "build");
const option = (name, fallback) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) : fallback);
const mib = option("--mib", 100), runs = option("--runs", 5);
const work = path.resolve("build/web-test");
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The file: a CP437 screen of the examples, over and over.
const screen = fs.readFileSync("examples/screen-cp437.txt");
const bytes = Buffer.concat(Array(Math.ceil((mib << 20) / screen.length)).fill(screen)).subarray(0, mib << 20);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "seqconv-web-bench-"));
fs.writeFileSync(path.join(dir, "big.txt"), bytes);

const nativeTimes = [];
for (let i = 0; i < runs; i++) {
  const t = process.hrtime.bigint();
  spawnSync(path.join(native, "seqconv-convert", "seqconv-convert"), ["-o", path.join(dir, "out"), path.join(dir, "big.txt")]);
  nativeTimes.push(Number(process.hrtime.bigint() - t) / 1e6);
}
const want = fs.readFileSync(path.join(dir, "out"));

const require = createRequire(path.join(work, "package", "package.json"));
const results = { native: median(nativeTimes) };
for (const form of ["portable", "simd"]) {
  process.env.SEQCONV_FORM = form;
  delete require.cache[require.resolve("seqconv")];
  const seqconv = require("seqconv");
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = process.hrtime.bigint();
    const r = await seqconv.convert(bytes, { name: "big.txt" });
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
    if (!Buffer.from(r.bytes).equals(want)) throw new Error("the package's result differs");
  }
  results["node " + form] = median(times);
}

const server = await serve(path.join(work, "page"));
const chromium = await browser(path.join(work, "node", "node_modules", "playwright-core"));
for (const form of ["portable", "simd"]) {
  const { page, context } = await open(chromium, server.origin + "/index.html?form=" + form);
  const times = [];
  for (let i = 0; i < runs; i++) {
    await page.setInputFiles("#files", path.join(dir, "big.txt"));
    await page.waitForFunction((n) => document.querySelectorAll(".result[data-ms]").length === n, i + 1, { timeout: 300000 });
    times.push(Number(await page.locator(".result").nth(i).getAttribute("data-ms")));
  }
  results["chromium " + form] = median(times);
  await context.close();
}
await chromium.close();
await server.close();
fs.rmSync(dir, { recursive: true, force: true });  // (after the browser has read it)
console.log(mib + " MiB of CP437, median of " + runs + " runs (ms, and × the native command):");
for (const [what, ms] of Object.entries(results))
  console.log("  " + what.padEnd(18) + String(Math.round(ms)).padStart(7) + "  " + (ms / results.native).toFixed(2) + "×");

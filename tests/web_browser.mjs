// The web page in a real Chromium: files of every kind set on #files
// (names with spaces and letters that are not ASCII among them), each
// download compared byte for byte with the native seqconv-convert's
// result on the same file (as guessed, with another page from the ranked
// list, with LF line ends, through the portable build), the ZIP of all
// (and of a folder chosen, by the files' paths below it),
// the page's requests (none but to its own server), its labels and live
// region, a long file's progress; screenshots kept, desktop and phone.
// usage: node web_browser.mjs PAGE_DIR NATIVE_BUILD SAMPLES PLAYWRIGHT_DIR ARTEFACTS_DIR
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { serve, browser, open, files } from "./web_harness.mjs";

const [pageDir, nativeBuild, samples, playwrightDir, artefacts] = process.argv.slice(2).map((p) => path.resolve(p));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "seqconv-web-"));
let failures = 0;
function fail(what) {
  console.log("FAILED: " + what);
  failures++;
}

// seqconv-convert -o on the file under its own name: the result, or null.
function native(name, bytes, args = []) {
  const dir = fs.mkdtempSync(path.join(scratch, "n-"));
  fs.writeFileSync(path.join(dir, name), bytes);
  spawnSync(path.join(nativeBuild, "seqconv-convert", "seqconv-convert"), ["-q", "-o", "result", ...args, "--", name],
            { cwd: dir });
  return fs.existsSync(path.join(dir, "result")) ? fs.readFileSync(path.join(dir, "result")) : null;
}

// A ZIP's entries (stored), each CRC checked.
function zipEntries(zip) {
  const entries = new Map();
  for (let at = 0; zip.readUInt32LE(at) === 0x04034b50;) {
    const size = zip.readUInt32LE(at + 18), nameLength = zip.readUInt16LE(at + 26);
    const name = zip.subarray(at + 30, at + 30 + nameLength).toString("utf8");
    const data = zip.subarray(at + 30 + nameLength, at + 30 + nameLength + size);
    if (zlib.crc32(data) !== zip.readUInt32LE(at + 14)) fail("the ZIP's " + name + ": a wrong CRC");
    entries.set(name, data);
    at += 30 + nameLength + size;
  }
  return entries;
}

const inputs = files(samples).map((f) => ({ name: path.basename(f), bytes: fs.readFileSync(f) }));
// A long one, for the progress bar: 6 MiB of CP437.
const screen = inputs.find((i) => i.name.startsWith("cp437"));
inputs.push({ name: "long screen.txt", bytes: Buffer.concat(Array(Math.ceil((6 << 20) / screen.bytes.length)).fill(screen.bytes)) });

const server = await serve(pageDir);
const chromium = await browser(playwrightDir);
async function finish(code) {
  await chromium.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
  process.exit(code);
}
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) process.on(signal, () => finish(1));

try {
  const { context, page, requests, errors } = await open(chromium, server.origin + "/index.html");
  // Labels, focus and the live region.
  const unlabelled = await page.evaluate(() =>
    [...document.querySelectorAll("input, select")].filter((e) => !e.labels || e.labels.length === 0).map((e) => e.id || e.className));
  if (unlabelled.length) fail("controls without a label: " + unlabelled.join(", "));
  await page.keyboard.press("Tab");
  if ((await page.evaluate(() => document.activeElement.id)) !== "files") fail("the first Tab does not reach #files");
  if ((await page.getAttribute("#status", "aria-live")) !== "polite") fail("#status is no live region");

  let sawProgress = false;
  await page.exposeFunction("progressSeen", () => { sawProgress = true; });
  await page.evaluate(() => {
    new MutationObserver(() => {
      // (A value on the way, not only the end: the bar follows the reading.)
      for (const p of document.querySelectorAll(".progress")) if (!p.hidden && p.value > 0 && p.value < 100) window.progressSeen();
    }).observe(document.body, { subtree: true, attributes: true });
  });
  await page.setInputFiles("#files", inputs.map((i) => ({ name: i.name, mimeType: "application/octet-stream", buffer: i.bytes })));
  await page.waitForFunction((n) => document.querySelectorAll(".result .message:not(:empty)").length === n &&
                                    !document.getElementById("status").textContent.includes("in progress"),
                             inputs.length, { timeout: 120000 });
  if (!sawProgress) fail("no progress shown for the 6 MiB file");

  const results = await page.$$(".result");
  let downloaded = 0;
  for (const [i, result] of results.entries()) {
    const name = await (await result.$(".name")).textContent();
    const input = inputs.find((f) => f.name === name);
    if (!input) { fail("a result for no file given: " + name); continue; }
    const want = native(name, input.bytes);
    const link = await result.$(".download");
    const shown = !(await link.evaluate((a) => a.hidden));
    if (!shown) {
      if (want) fail(name + ": no download, where seqconv-convert writes " + want.length + " bytes");
      continue;
    }
    if ((await link.getAttribute("download")) !== name) fail(name + ": downloaded as " + (await link.getAttribute("download")));
    // (Chromium holds back a run of downloads that come too fast.)
    await page.waitForTimeout(1000);
    const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
    const got = fs.readFileSync(await download.path());
    if (!want || !got.equals(want)) fail(name + ": the download differs from seqconv-convert's result");
    downloaded++;
    if (i === 0 && !(await (await result.$(".preview")).textContent()).length) fail(name + ": no preview");
  }
  if (downloaded < inputs.length - 4) fail("only " + downloaded + " downloads of " + inputs.length + " files");

  // Another page from the ranked list, on the unsure file: converted as
  // that page, the preview as that page reads it.
  const unsure = page.locator(".result", { hasText: "two pages.txt" });
  const candidates = await unsure.locator(".page option").evaluateAll((o) => o.map((x) => x.value).filter(Boolean));
  if (candidates.length < 2) fail("the unsure file offers " + candidates.length + " pages");
  // (A choice converts the file again: its count of conversions goes up.)
  async function choose(result, select, value) {
    const handle = await result.elementHandle();
    const before = Number(await handle.getAttribute("data-conversions"));
    await result.locator(select).selectOption(value);
    await page.waitForFunction(([element, n]) => Number(element.dataset.conversions) > n, [handle, before],
                               { timeout: 30000 });
  }
  for (const candidate of candidates.slice(0, 2)) {
    await choose(unsure, ".page", candidate);
    const input = inputs.find((f) => f.name === "two pages.txt");
    const want = native("two pages.txt", input.bytes, ["--from", candidate]);
    const [download] = await Promise.all([page.waitForEvent("download"), unsure.locator(".download").click()]);
    if (!fs.readFileSync(await download.path()).equals(want)) fail("the unsure file read as " + candidate + ": other bytes");
    const preview = await unsure.locator(".preview").textContent();
    if (preview !== want.toString("utf8")) fail("the unsure file read as " + candidate + ": preview " + JSON.stringify(preview));
  }
  // LF line ends on a CR LF file.
  const german = page.locator(".result", { hasText: screen.name });
  await choose(german, ".ends", "lf");
  {
    const [download] = await Promise.all([page.waitForEvent("download"), german.locator(".download").click()]);
    if (!fs.readFileSync(await download.path()).equals(native(screen.name, screen.bytes, ["--line-ends", "lf"])))
      fail(screen.name + " with LF line ends: other bytes than seqconv-convert --line-ends lf");
  }

  // The ZIP of all: one entry for each download, its bytes.
  const [zipDownload] = await Promise.all([page.waitForEvent("download"), page.click("#all")]);
  const entries = zipEntries(fs.readFileSync(await zipDownload.path()));
  // (Each file converted: those downloaded above, and the unsure one, now read as a page.)
  if (entries.size !== downloaded + 1) fail("the ZIP holds " + entries.size + " files, not " + (downloaded + 1));
  const two = inputs.find((f) => f.name === "two pages.txt");
  if (!entries.has(two.name) || !entries.get(two.name).equals(native(two.name, two.bytes, ["--from", candidates[1]])))
    fail("the ZIP's " + two.name + " is not as the page last chosen reads it");
  const naive = inputs.find((f) => f.name.startsWith("naïve"));
  if (!entries.has(naive.name) || !entries.get(naive.name).equals(native(naive.name, naive.bytes)))
    fail("the ZIP's " + naive.name + ": missing or other bytes");

  await page.screenshot({ path: path.join(artefacts, "web-page.png"), fullPage: true });
  const phone = await open(chromium, server.origin + "/index.html", { width: 390, height: 844 });
  await phone.page.setInputFiles("#files", inputs.slice(0, 3).map((i) => ({ name: i.name, mimeType: "text/plain", buffer: i.bytes })));
  await phone.page.waitForFunction(() => document.querySelectorAll(".result .message:not(:empty)").length === 3);
  const wide = await phone.page.evaluate(() => document.documentElement.scrollWidth);
  if (wide > 390) fail("on a phone's width the page is " + wide + " px wide");
  await phone.page.screenshot({ path: path.join(artefacts, "web-page-phone.png"), fullPage: true });

  // The portable build, as a browser without SIMD128 gets it: the same bytes.
  const portable = await open(chromium, server.origin + "/index.html?form=portable");
  const some = inputs.filter((i) => /^(cp437|koi8-r|once|be greek)/.test(i.name));
  await portable.page.setInputFiles("#files", some.map((i) => ({ name: i.name, mimeType: "text/plain", buffer: i.bytes })));
  await portable.page.waitForFunction((n) => document.querySelectorAll(".result .message:not(:empty)").length === n, some.length);
  if ((await portable.page.textContent("#form")) !== "portable") fail("?form=portable runs " + (await portable.page.textContent("#form")));
  for (const input of some) {
    const link = portable.page.locator(".result", { hasText: input.name }).locator(".download");
    await portable.page.waitForTimeout(1000);
    const [download] = await Promise.all([portable.page.waitForEvent("download"), link.click()]);
    if (!fs.readFileSync(await download.path()).equals(native(input.name, input.bytes)))
      fail(input.name + ", portable build: other bytes than seqconv-convert's");
  }

  // A folder chosen: its files named by their paths below it, and the
  // ZIP holding them so, each as seqconv-convert writes it.
  const folderPage = await open(chromium, server.origin + "/index.html");
  const folderFiles = files(path.join(samples, "utf16"));
  await folderPage.page.setInputFiles("#folder", path.join(samples, "utf16"));
  await folderPage.page.waitForFunction((n) => document.querySelectorAll(".result .message:not(:empty)").length === n,
                                        folderFiles.length);
  const [folderZip] = await Promise.all([folderPage.page.waitForEvent("download"), folderPage.page.click("#all")]);
  const inZip = zipEntries(fs.readFileSync(await folderZip.path()));
  for (const file of folderFiles) {
    const name = "utf16/" + path.basename(file);
    if (!inZip.has(name) || !inZip.get(name).equals(native(path.basename(file), fs.readFileSync(file))))
      fail("the folder's ZIP: " + name + " missing or other bytes (it holds " + [...inZip.keys()].join(", ") + ")");
  }

  // Nothing went anywhere but the page's own server.
  const outside = [...requests, ...phone.requests, ...portable.requests, ...folderPage.requests].filter((u) => !u.startsWith(server.origin + "/") && !u.startsWith("blob:") && !u.startsWith("data:"));
  if (outside.length) fail("requests elsewhere: " + outside.join(", "));
  const own = new Set(fs.readdirSync(pageDir).map((f) => "/" + f));
  const strange = server.requests.filter((u) => !own.has(u.split("?")[0]));
  if (strange.length) fail("requests for files the page does not have: " + strange.join(", "));
  const allErrors = [...errors, ...phone.errors, ...portable.errors, ...folderPage.errors];
  if (allErrors.length) fail("errors on the page: " + allErrors.join("; "));
  await context.close();
  if (!failures) console.log("the page: " + inputs.length + " files, " + downloaded + " downloads as seqconv-convert writes them, " +
                             "the ZIP, another page, LF line ends, the portable build, a folder; no request but " + server.requests.length +
                             " to its own server; " +
                             "screenshots in " + artefacts);
} catch (error) {
  fail(String(error && error.stack ? error.stack : error));
}
await finish(failures ? 1 : 0);

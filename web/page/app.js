// The page: files chosen or dropped go to the worker, which names each
// and converts it; each gets its result, a preview of the start of the
// converted text, a choice of another page from the ranked list and of
// line ends, and a download of its own; all of them one ZIP.
/* global makeZip */
"use strict";

const params = new URLSearchParams(location.search);
const worker = new Worker("worker.js");
const waiting = new Map();
let nextId = 0;
const entries = [];

worker.onmessage = (event) => {
  const { id, progress, result, error, form } = event.data;
  const job = waiting.get(id);
  if (!job) return;
  if (progress) return job.onProgress && job.onProgress(progress);
  waiting.delete(id);
  if (form) document.getElementById("form").textContent = form === "simd" ? "SIMD128" : "portable";
  if (error) job.reject(new Error(error));
  else job.resolve(result);
};

// The worker keeps each file's bytes, handed over (not copied) with the
// first question about it.
function ask(op, entry, options, onProgress) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject, onProgress });
    const message = { id, op, file: entry.file, name: entry.name, options, form: params.get("form") };
    if (entry.bytes) message.bytes = entry.bytes;
    worker.postMessage(message, entry.bytes ? [entry.bytes] : []);
    entry.bytes = null;
  });
}

const decoder = new TextDecoder("utf-8");
const PREVIEW_BYTES = 4096;

function describe(g) {
  const what = [g.kind];
  if (g.page) what.push(g.page);
  if (g.times > 0) what.push(g.times + (g.times === 1 ? " time" : " times"));
  return what.join(", ") + (g.sure ? " (sure)" : " (unsure)") + (g.reason && g.reason !== "-" ? ": " + g.reason : "");
}

function say() {
  const done = entries.filter((e) => e.conversion);
  const converted = done.filter((e) => e.conversion.blob).length;
  const left = entries.length - done.length;
  document.getElementById("status").textContent =
    entries.length + (entries.length === 1 ? " file: " : " files: ") + converted + " ready to download, " +
    (done.length - converted) + " not converted" + (left ? ", " + left + " in progress" : "") + ".";
  document.getElementById("all").hidden = !entries.some((e) => e.conversion && e.conversion.blob);
}

// The ZIP of every file converted, made when it is asked for (before the
// link's own default action, which then downloads it).
let zipUrl = null;
document.getElementById("all").addEventListener("click", async (event) => {
  const all = event.currentTarget;
  if (all.dataset.made === "1") {
    all.dataset.made = "";
    return;
  }
  event.preventDefault();
  const ready = entries.filter((e) => e.conversion && e.conversion.blob);
  const files = [];
  for (const e of ready) files.push({ name: e.name, bytes: new Uint8Array(await e.conversion.blob.arrayBuffer()) });
  if (zipUrl) URL.revokeObjectURL(zipUrl);
  zipUrl = URL.createObjectURL(makeZip(files));
  all.href = zipUrl;
  all.dataset.made = "1";
  all.click();
});

async function convertEntry(entry) {
  const view = entry.view;
  const progress = view.querySelector(".progress");
  const big = entry.size > 4 << 20;
  progress.hidden = !big;
  progress.value = 0;
  entry.conversion = null;
  view.querySelector(".download").hidden = true;
  const options = { lineEnds: view.querySelector(".ends").value };
  const page = view.querySelector(".page").value;
  if (page) options.from = page;
  let pass = 0, lastRead = 0;
  const started = performance.now();
  const c = await ask("convert", entry, options, ({ read, size }) => {
    if (read < lastRead) pass++;
    lastRead = read;
    progress.value = size ? Math.round((100 * read) / size) : 100;
    progress.textContent = progress.value + "%";
    progress.setAttribute("aria-label", "reading, pass " + (pass + 1) + ": " + progress.value + "%");
  });
  progress.hidden = true;
  entry.conversion = c;
  // (The tests wait on the count; the bench reads the time.)
  view.dataset.ms = String(Math.round(performance.now() - started));
  view.dataset.conversions = String(Number(view.dataset.conversions || 0) + 1);
  const message = view.querySelector(".message");
  const r = c.report;
  const said = c.messages.map((m) => m.replace(/^seqconv-convert: /, "").replace(entry.name + ": ", "")).join("\n");
  message.textContent = c.bytes ? (r.action === "kept" ? "Already UTF-8: kept as it is." : "Converted from " + (r.page !== "-" ? r.page : r.kind) + ".") +
                                      (r.message !== "-" ? " " + r.message : "") + " " + r.bytesIn + " bytes in, " + r.bytesOut + " out."
                                : "Not converted: " + (said || r.message);
  message.className = "message" + (c.bytes ? "" : " bad");
  // The result as a Blob of the pieces it was written in.
  c.blob = c.bytes ? new Blob(c.bytes, { type: "application/octet-stream" }) : null;
  view.querySelector(".preview").textContent = c.blob ? decoder.decode(await c.blob.slice(0, PREVIEW_BYTES).arrayBuffer()) : "";
  const link = view.querySelector(".download");
  if (link.href) URL.revokeObjectURL(link.href);
  if (c.blob) {
    link.href = URL.createObjectURL(c.blob);
    link.download = entry.name;
    link.textContent = "Download " + entry.name;
    link.hidden = false;
  }
  say();
}

async function add(name, bytes) {
  const view = document.getElementById("result").content.firstElementChild.cloneNode(true);
  const entry = { file: entries.length, name, bytes, size: bytes.byteLength, view, conversion: null };
  entries.push(entry);
  view.querySelector(".name").textContent = name;
  view.querySelector(".what").textContent = "Looking at it…";
  document.getElementById("results").appendChild(view);
  say();
  try {
    const g = await ask("guess", entry, {});
    const what = view.querySelector(".what");
    what.textContent = describe(g);
    what.className = "what " + (g.sure ? "sure" : "unsure");
    view.querySelector(".reasons pre").textContent = g.lines.join("\n");
    const select = view.querySelector(".page");
    const guessed = document.createElement("option");
    guessed.value = "";
    guessed.textContent = g.page ? "as guessed (" + g.page + ")" : "as guessed";
    select.appendChild(guessed);
    for (const page of g.candidates) {
      const option = document.createElement("option");
      option.value = page;
      option.textContent = page;
      select.appendChild(option);
    }
    select.onchange = view.querySelector(".ends").onchange = () => convertEntry(entry).catch(failed(entry));
    await convertEntry(entry);
  } catch (error) {
    failed(entry)(error);
  }
}

function failed(entry) {
  return (error) => {
    entry.conversion = { bytes: null, report: {}, messages: [String(error.message || error)] };
    const message = entry.view.querySelector(".message");
    message.textContent = "Failed: " + (error.message || error);
    message.className = "message bad";
    say();
  };
}

async function addFiles(files) {
  for (const file of files) await add(file.webkitRelativePath || file.name, await file.arrayBuffer());
}

// A dropped folder, walked: its files with their paths below it.
function walk(entry, path, found) {
  return new Promise((resolve) => {
    if (entry.isFile) {
      entry.file((file) => { found.push({ name: path + file.name, file }); resolve(); }, () => resolve());
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      const more = () => reader.readEntries(async (list) => {
        if (!list.length) return resolve();
        for (const child of list) await walk(child, path + entry.name + "/", found);
        more();
      }, () => resolve());
      more();
    } else resolve();
  });
}

// (The choice emptied once read, so that the same file can be chosen again.)
for (const id of ["files", "folder"])
  document.getElementById(id).addEventListener("change", async (e) => {
    const chosen = [...e.target.files];
    e.target.value = "";
    await addFiles(chosen);
  });
const drop = document.getElementById("drop");
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", async (e) => {
  e.preventDefault();
  drop.classList.remove("over");
  const found = [];
  for (const item of e.dataTransfer.items) {
    const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
    if (entry) await walk(entry, "", found);
  }
  for (const { name, file } of found) await add(name, await file.arrayBuffer());
});

// What the web tests and the web bench share: a static server of the
// built page that keeps every request it gets, Debian's chromium driven
// by playwright-core (no browser downloaded), with every request the page
// makes kept too, and the files of a tree.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm", ".json": "application/json" };

// Serves folder on 127.0.0.1, a port of the system's choosing.
export async function serve(folder) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const file = path.join(folder, decodeURIComponent(new URL(req.url, "http://x").pathname));
    if (!file.startsWith(folder + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = "http://127.0.0.1:" + server.address().port;
  return { origin, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

// chromium from PATH (or CHROMIUM), headless, with nothing of its own
// going out (background networking, updates, sync off).
export async function browser(playwrightFolder) {
  const require = createRequire(path.join(playwrightFolder, "package.json"));
  const { chromium } = require("playwright-core");
  const executablePath = process.env.CHROMIUM ||
    process.env.PATH.split(":").map((d) => path.join(d, "chromium")).find((p) => fs.existsSync(p));
  if (!executablePath) throw new Error("no chromium on PATH (set CHROMIUM)");
  return chromium.launch({
    executablePath,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// A page of its own context, every request it makes kept in requests.
export async function open(b, url, viewport) {
  const context = await b.newContext({ acceptDownloads: true, viewport: viewport || { width: 1100, height: 900 } });
  const requests = [];
  context.on("request", (r) => requests.push(r.url()));  // (the worker's too)
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(url);
  return { context, page, requests, errors };
}

// The regular files below folder, sorted.
export function files(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...files(full));
    else if (entry.isFile()) found.push(full);
  }
  return found.sort();
}

// The convert job over bytes, for the page's worker and the npm package:
// each call runs seqconv-guess or seqconv-convert, the commands' own
// code compiled to WebAssembly (seqconv-web.js and its .wasm), in a fresh
// instance of the module, as a command runs in a fresh process. The file
// goes in by the module's file system under its own name; the result, the
// report and what the command says come back out.
(function (root, factory) {
  if (typeof module === "object" && module.exports) module.exports = factory;
  else root.makeSeqconvCore = factory;
})(typeof self !== "undefined" ? self : this, function makeSeqconvCore(createSeqconv, wasmModule) {
  "use strict";

  // One run of a command: a fresh instance, the input file, the
  // arguments. onRead, where given, hears how far the command has read.
  async function run(args, name, bytes, onRead) {
    const errors = [];
    const output = [];
    const m = await createSeqconv({
      noInitialRun: true,
      print: (line) => output.push(line),
      printErr: (line) => errors.push(line),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => receive(instance, wasmModule));
        return {};
      },
    });
    m.FS.mkdir("/in");
    m.FS.mkdir("/out");
    m.FS.writeFile("/in/" + name, bytes, { canOwn: true });  // (read only: no copy)
    m.FS.chdir("/in");
    // The result goes to a device that keeps what is written to it piece
    // by piece (as a file it would be grown and copied over and over),
    // written where it is, as seqconv-convert -o writes a device.
    const pieces = [];
    const sink = m.FS.makedev(64, 0);
    m.FS.registerDevice(sink, {
      open() {},
      close() {},
      write(stream, buffer, offset, length) {
        pieces.push(buffer.slice(offset, offset + length));
        return length;
      },
    });
    m.FS.mkdev("/out/result", sink);
    if (onRead) {
      const read = m.FS.read;
      m.FS.read = function (stream, buffer, offset, length, position, canOwn) {
        const n = read.call(this, stream, buffer, offset, length, position, canOwn);
        if (stream.path === "/in/" + name) onRead(stream.position, bytes.length);
        return n;
      };
    }
    const status = m.callMain(args);
    const file = (path) => {
      try {
        return m.FS.readFile(path);
      } catch (e) {
        return null;
      }
    };
    const result = () => {
      let n = 0;
      for (const p of pieces) n += p.length;
      const all = new Uint8Array(n);
      let at = 0;
      for (const p of pieces) all.set(p, at), (at += p.length);
      return all;
    };
    return { status, errors, output, file, result, pieces };
  }

  // A name the file system takes: the file's own, without a folder.
  function plainName(name) {
    const base = String(name || "file").split(/[\\/]/).pop();
    return base === "" || base === "." || base === ".." ? "file" : base;
  }

  const REPORT_FIELDS = ["file", "kind", "page", "times", "sure", "action", "bytesIn", "bytesOut", "linesKept",
                         "lineEndsIn", "lineEndsOut", "message"];

  function parseReport(text) {
    const lines = text.split("\n").filter((l) => l !== "");
    const fields = (lines[1] || "").split("\t");
    const report = {};
    REPORT_FIELDS.forEach((key, i) => { report[key] = fields[i]; });
    for (const key of ["times", "bytesIn", "bytesOut", "linesKept"]) report[key] = Number(report[key]);
    report.sure = report.sure === "yes";
    // (The name as the report quotes it: JSON's quoting for all but the
    // bytes that are not UTF-8, which no browser name holds.)
    try {
      report.file = JSON.parse(report.file || '""');
    } catch (e) {
      report.file = String(report.file).replace(/^"|"$/g, "");
    }
    return report;
  }

  // What the file is: the guesser's verdict (--format tsv) and its ranked
  // reasons (-n top), as seqconv-guess prints them.
  async function guess(bytes, options = {}) {
    const name = plainName(options.name);
    const top = Math.max(1, Math.min(Number(options.top) || 3, 20));
    const tsv = await run(["guess", "--format", "tsv", "--", name], name, bytes);
    if (tsv.status === 2) throw new Error(tsv.errors.join("\n") || "seqconv-guess failed");
    const [, kind, page, times, sure, reason] = (tsv.output[1] || "").split("\t");  // (after the header)
    const ranked = await run(["guess", "-n", String(top), "--", name], name, bytes);
    const prefix = name + ": ";
    const lines = ranked.output.map((l) => (l.startsWith(prefix) ? l.slice(prefix.length) : l));
    const candidates = [];
    for (const line of lines) {
      const m = /^([a-z0-9-]+): score /.exec(line);
      if (m) candidates.push(m[1]);
    }
    return { kind, page: page === "-" ? null : page, times: Number(times), sure: sure === "yes", reason,
             candidates, lines, status: tsv.status };
  }

  // The file made right UTF-8 (or, with to, UTF-8 written in a page), as
  // seqconv-convert -o makes it: its bytes (null where nothing was
  // written), the report's line, what the command said, its status.
  async function convert(bytes, options = {}, onProgress) {
    const name = plainName(options.name);
    const args = ["convert", "-q", "--report", "/out/report.tsv", "-o", "/out/result"];
    if (options.from) args.push("--from", String(options.from));
    if (options.to) args.push("--to", String(options.to));
    if (options.lineEnds) args.push("--line-ends", String(options.lineEnds));
    if (options.bom) args.push("--bom", String(options.bom));
    args.push("--", name);
    const r = await run(args, name, bytes, onProgress);
    const reportBytes = r.file("/out/report.tsv");
    if (r.status === 2 && !reportBytes) throw new Error(r.errors.join("\n") || "seqconv-convert failed");
    const report = parseReport(reportBytes ? new TextDecoder().decode(reportBytes) : "");
    const written = report.action === "converted" || report.action === "kept";
    // (options.pieces: the result as the pieces it was written in, which a
    // Blob takes without joining them.)
    const result = !written ? null : options.pieces ? r.pieces : r.result();
    return { bytes: result, report, messages: r.errors, status: r.status };
  }

  return { guess, convert };
});

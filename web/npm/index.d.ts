/** Bytes as Node and browsers hold them. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** What a file is, as seqconv-guess says it. */
export interface Guess {
  /** ascii, utf-8, utf-8-bom, utf-16le, utf-16be, code-page, mojibake, mixed, utf-8-stray, utf-8-cut, unsure, binary, ... */
  kind: string;
  /** The code page (one of seqconv-table --list's names), or null. */
  page: string | null;
  /** Times damaged, for mojibake. */
  times: number;
  /** Whether the guess is sure: a file that is not is not converted. */
  sure: boolean;
  /** Why, in seqconv-guess's words. */
  reason: string;
  /** The pages ranked best first (at most `top`). */
  candidates: string[];
  /** seqconv-guess -n TOP's lines, the file's name left out. */
  lines: string[];
  /** seqconv-guess's exit status: 0 sure, 1 unsure. */
  status: number;
}

/** The report's line for the file, as seqconv-convert --report writes it. */
export interface Report {
  file: string;
  kind: string;
  page: string;
  times: number;
  sure: boolean;
  /** converted, kept, unsure, refused, skipped or failed. */
  action: string;
  bytesIn: number;
  bytesOut: number;
  linesKept: number;
  lineEndsIn: string;
  lineEndsOut: string;
  message: string;
}

export interface Conversion {
  /** The result, byte for byte as seqconv-convert -o writes it; null where nothing is written. */
  bytes: Uint8Array | null;
  report: Report;
  /** What seqconv-convert said on standard error. */
  messages: string[];
  /** seqconv-convert's exit status: 0 converted or kept, 1 not converted, 2 an error. */
  status: number;
}

export interface GuessOptions {
  /** How many ranked pages (default 3). */
  top?: number;
  /** The file's name, as the report and messages give it. */
  name?: string;
}

export interface ConvertOptions {
  /** Take the file as this page instead of the guess (any name seqconv-table takes). */
  from?: string;
  /** Write UTF-8 input in this page instead. */
  to?: string;
  lineEnds?: "keep" | "lf" | "crlf";
  bom?: "keep" | "drop" | "add";
  name?: string;
}

export function guess(bytes: Bytes, options?: GuessOptions): Promise<Guess>;
export function convert(bytes: Bytes, options?: ConvertOptions): Promise<Conversion>;
/** The build in use: "simd" or "portable" (SEQCONV_FORM chooses one). */
export function form(): "simd" | "portable";

declare const seqconv: { guess: typeof guess; convert: typeof convert; form: typeof form };
export default seqconv;

// seqconv-convert: legacy text files made right UTF-8, each by what
// seqconv-guess finds it to be, in one process: the guesser, seqconv's
// kernels and the shipped tables, and the one file writer.
#ifndef SEQCONV_CONVERT_H
#define SEQCONV_CONVERT_H

#include <cstddef>

// Where a result goes.
constexpr int TO_STANDARD_OUTPUT = 0;
constexpr int TO_FILE = 1;   // the file -o names
constexpr int IN_PLACE = 2;  // over the input, where it changes

// The line ends and byte-order mark of what is written.
constexpr int LINE_ENDS_KEEP = 0;  // the file's own
constexpr int LINE_ENDS_LF = 1;
constexpr int LINE_ENDS_CRLF = 2;
constexpr int BOM_KEEP = 0;        // where the input had one (UTF-16's becomes UTF-8's)
constexpr int BOM_DROP = 1;
constexpr int BOM_ADD = 2;

// What one input asks.
struct ConvertJob {
    const char *input;         // a path, or "-" for standard input
    const char *output;        // TO_FILE's path
    int where;                 // one of the above
    const char *backup;        // IN_PLACE: the old file kept under input + this, or nullptr
    bool touch;                // IN_PLACE: the new file's modification time now, not the old one's
    int from_page;             // index of CODE_PAGES to take the input as, or -1: guessed
    int to_page;               // index of CODE_PAGES to write UTF-8 input in, or -1: UTF-8 is written
    bool dry_run;              // say what would be done, write nothing
    int line_ends;             // one of LINE_ENDS_
    int bom;                   // one of BOM_
    bool report;               // the line ends counted, for --report
};

// What came of it.
constexpr int RESULT_CONVERTED = 0;   // written in UTF-8
constexpr int RESULT_ALREADY = 1;     // ASCII or UTF-8 already: kept as it is
constexpr int RESULT_UNSURE = 2;      // two pages read it otherwise, or too little tells: nothing written
constexpr int RESULT_REFUSED = 3;     // bytes no page or UTF-8 reads, or a kind not converted: nothing written
constexpr int RESULT_SKIPPED = 4;     // binary: nothing written
constexpr int RESULT_FAILED = 5;      // a read or a write failed: nothing written (or the old file kept)

// A character of UTF-8 input that --to's page has no byte for.
struct MissingCharacter {
    unsigned code_point;
    unsigned long long times;
    unsigned long long line, column;  // its first, from 1 (the column in characters)
};
constexpr int MISSING_SHOWN = 8;  // characters named, the first met

struct ConvertOutcome {
    int result;
    const char *kind;   // what the guesser found (seqconv-guess --format tsv's kinds), or "-"
    char page[24];      // its page, or "-"
    int times;          // of mojibake
    bool sure;
    unsigned long long bytes_in, bytes_out, lines_kept;
    const char *ends_in;    // of the text before line ends were rewritten: crlf, lf, cr, mixed, none, or "-"
    const char *line_ends;  // of the result, or "-" where none was written
    char from[48];      // what it was converted from: a page, utf-16le, utf-16be, mojibake (PAGE, N times)
    char message[640];  // after "FILE: ", for the results that get a line
    MissingCharacter missing[MISSING_SHOWN];  // --to: the first characters the page lacks
    int missing_count;                        // of them kept (the message says how many in all)
};

// Converts one input as the job says.
void convert_file(const ConvertJob *job, ConvertOutcome *out);

// -j: files converted by worker processes, at most WORKERS_MAX at once
// (workers.cpp). convert makes a file's outcome (in a worker); tell takes
// it, in the order the files were given (in this process); wait, where
// not null, is called about four times a second while outcomes are
// awaited.
constexpr int WORKERS_MAX = 64;
typedef void (*Convert)(const char *input, ConvertOutcome *out);
typedef void (*Tell)(const char *input, const ConvertOutcome *out);
typedef void (*Wait)();
void start_workers(int count, Convert convert, Tell tell, Wait wait);
// Gives a file to a worker, waiting for one to be free; converts it here
// where no worker process can be had.
void give_to_workers(const char *input);
// Waits for every outcome, tells them, and ends the workers.
void finish_workers();

#endif

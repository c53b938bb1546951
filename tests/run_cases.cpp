// Runs the case tables in tests/cases through the built programs.
//
// A case file is a list of cases:
//
//   program seqconv          (applies to the cases below it)
//   [name of the case]
//   env     NAME=VALUE       one environment entry; the environment holds
//                            exactly these ($TABLE, $DIR, $FIFO, $MISSING
//                            stand for a table file, a directory, a FIFO
//                            with no writer and a path that does not exist;
//                            $OUT for a file the program may write)
//   table   BYTES            the table file's content (lines concatenate)
//   file    BYTES            the content of $FILE, one more file (lines
//                            concatenate); $EXAMPLES is the shipped examples' folder
//   in      BYTES            standard input (lines concatenate)
//   out     BYTES            expected standard output, byte for byte
//   outprefix TEXT           instead of out: standard output starts so
//   status  0 | 255 | SIGPIPE, or alternatives joined by |
//   stderr  TEXT             standard error must be one line starting so;
//                            each further stderr line asks for one more
//                            line; without any, standard error must be empty
//   stdin   directory | closed | reset | pipe | endless   (reset: the
//                            input, then a read fails with ECONNRESET;
//                            pipe: the input through a pipe, which cannot
//                            be read again; endless: through a pipe again
//                            and again, never an end, so that a program
//                            that reads on after its output failed hangs)
//   stdout  full | closed | pipe-closed
//   sigpipe ignore           the program starts with SIGPIPE ignored
//   arg     WORD             a command-line argument ($TABLE ... $OUT too)
//   windows KEY VALUE        on Windows (RUN_CASES_PLATFORM=windows), KEY
//                            is VALUE instead: for the status and stderr
//                            lines of results that differ there
//   outfile BYTES            $OUT must exist and hold these bytes (lines
//                            concatenate); without it $OUT must not exist.
//                            Either way the case's folder must hold no
//                            file the program left behind.
//
// run_cases --dump-seeds DIR writes the cases as fuzz seeds instead.
//
// BYTES and TEXT take escapes: \n \r \t \0 \\ \s (space), \xHH, and
// \{N:TEXT} for TEXT repeated N times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case {
    std::string where;  // file:line, for messages
    std::string program;
    std::vector<std::string> env, args;
    std::string table, file, in, out, status = "0", outfile;
    std::vector<std::string> err;  // the lines standard error must start with
    std::vector<std::string> windows_err;
    std::string windows_status;
    bool has_windows_err = false;
    bool has_table = false, ignore_sigpipe = false, has_outfile = false;
    bool out_is_prefix = false;
    std::string stdin_kind, stdout_kind;
};

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The '}' that closes the '{' at open, skipping nested \{...} escapes.
std::size_t matching_brace(const std::string &s, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '{') {
            ++i;
        } else if (s[i] == '{') {
            ++depth;
        } else if (s[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

bool decode(const std::string &s, std::string &out, std::string &error)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) {
            error = "escape at end of line";
            return false;
        }
        switch (s[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 's': out += ' '; break;
        case '\\': out += '\\'; break;
        case 'x': {
            int hi = i + 2 < s.size() ? hex_digit(s[i + 1]) : -1;
            int lo = hi >= 0 ? hex_digit(s[i + 2]) : -1;
            if (lo < 0) {
                error = "bad \\x escape";
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        case '{': {
            std::size_t colon = s.find(':', i);
            std::size_t close = matching_brace(s, i);
            if (colon == std::string::npos || close == std::string::npos || colon > close) {
                error = "bad \\{N:TEXT} escape";
                return false;
            }
            long count = std::strtol(s.substr(i + 1, colon - i - 1).c_str(), nullptr, 10);
            std::string unit;
            if (!decode(s.substr(colon + 1, close - colon - 1), unit, error))
                return false;
            for (long k = 0; k < count; ++k)
                out += unit;
            i = close;
            break;
        }
        default:
            error = std::string("unknown escape \\") + s[i];
            return false;
        }
    }
    return true;
}

std::vector<Case> load_cases(const std::string &path, std::string &error)
{
    std::vector<Case> cases;
    std::ifstream file(path, std::ios::binary);
    std::string line, program;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        std::string where = path.substr(path.rfind('/') + 1) + ":" + std::to_string(number);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            Case c;
            c.where = where + " " + line;
            c.program = program;
            cases.push_back(c);
            continue;
        }
        std::size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::size_t start = line.find_first_not_of(' ', sp);
        std::string raw = sp == std::string::npos || start == std::string::npos ? "" : line.substr(start);
        std::string value;
        if (!decode(raw, value, error)) {
            error = where + ": " + error;
            return {};
        }
        if (key == "program") {
            program = value;
            continue;
        }
        if (cases.empty()) {
            error = where + ": " + key + " before the first case";
            return {};
        }
        Case &c = cases.back();
        if (key == "env") c.env.push_back(value);
        else if (key == "arg") c.args.push_back(value);
        else if (key == "table") { c.table += value; c.has_table = true; }
        else if (key == "file") c.file += value;
        else if (key == "in") c.in += value;
        else if (key == "out") c.out += value;
        else if (key == "outprefix") { c.out += value; c.out_is_prefix = true; }
        else if (key == "outfile") { c.outfile += value; c.has_outfile = true; }
        else if (key == "status") c.status = value;
        else if (key == "stderr") c.err.push_back(value);
        else if (key == "windows" && value.rfind("status ", 0) == 0) c.windows_status = value.substr(7);
        else if (key == "windows" && value.rfind("stderr", 0) == 0) {
            c.has_windows_err = true;
            if (value.size() > 7)
                c.windows_err.push_back(value.substr(7));
        }
        else if (key == "stdin") c.stdin_kind = value;
        else if (key == "stdout") c.stdout_kind = value;
        else if (key == "sigpipe") c.ignore_sigpipe = value == "ignore";
        else {
            error = where + ": unknown key " + key;
            return {};
        }
    }
    return cases;
}

std::string visible(const std::string &bytes)
{
    std::string v;
    char hex[8];
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\') v += "\\\\";
        else if (c == '\n') v += "\\n";
        else if (c == '\r') v += "\\r";
        else if (c >= 0x20 && c < 0x7F) v += static_cast<char>(c);
        else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            v += hex;
        }
    }
    return v;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void replace_all(std::string &s, const std::string &from, const std::string &to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Puts the case's own paths in place of their names.
void name_paths(std::string &s, const std::string &dir)
{
    replace_all(s, "$TABLE", dir + "/table");
    replace_all(s, "$DIR", dir + "/dir");
    replace_all(s, "$FIFO", dir + "/fifo");
    replace_all(s, "$MISSING", dir + "/missing");
    replace_all(s, "$OUT", dir + "/out");
    replace_all(s, "$FILE", dir + "/file");
    replace_all(s, "$EXAMPLES", EXAMPLES_DIR);
}

// The case's own files; anything else in its folder was left behind.
const char *const CASE_FILES[] = {"stdin", "stdout", "stderr", "table", "file", "fifo", "dir", "out"};

// Words split at spaces.
std::vector<std::string> words_of(const char *text)
{
    std::vector<std::string> words;
    std::stringstream in(text ? text : "");
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A program built for another system runs under an emulator:
// RUN_CASES_EMULATOR is its command (as words), RUN_CASES_EMULATOR_ENV the
// entries it needs, put after the case's own so that their order stays.
// No shell comes between, since a shell may reorder the environment.
void add_emulator(std::vector<std::string> &args, std::vector<std::string> &env)
{
    std::vector<std::string> emulator = words_of(std::getenv("RUN_CASES_EMULATOR"));
    args.insert(args.begin(), emulator.begin(), emulator.end());
    for (const std::string &e : words_of(std::getenv("RUN_CASES_EMULATOR_ENV")))
        env.push_back(e);
}

struct Outcome {
    std::string dir;  // the case's folder, gone when the case has run
    std::string out, err, status, outfile, left_behind;
    bool has_outfile = false;
};

// Reads $OUT and removes whatever else the program left in the folder.
void collect_files(const std::string &dir, Outcome &o)
{
    struct stat st;
    o.has_outfile = stat((dir + "/out").c_str(), &st) == 0;
    if (o.has_outfile)
        o.outfile = read_file(dir + "/out");
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        bool own = name == "." || name == "..";
        for (const char *f : CASE_FILES)
            own = own || name == f;
        if (!own) {
            o.left_behind += " " + name;
            unlink((dir + "/" + name).c_str());
        }
    }
    if (d)
        closedir(d);
}

// Sets up the child's descriptors as the case asks, then runs the program.
[[noreturn]] void run_child(const Case &c, const std::string &dir, int pipe_write, int given_in,
                            std::vector<char *> &argv, std::vector<char *> &envp)
{
    std::signal(SIGPIPE, c.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    int in = given_in;  // the socket or pipe of reset, pipe and endless
    if (c.stdin_kind == "directory")
        in = open(dir.c_str(), O_RDONLY);
    else if (c.stdin_kind != "reset" && c.stdin_kind != "pipe" && c.stdin_kind != "endless")
        in = open((dir + "/stdin").c_str(), O_RDONLY);
    dup2(in, 0);
    close(in);
    if (c.stdin_kind == "closed")
        close(0);
    int out = -1;
    if (c.stdout_kind == "full") out = open("/dev/full", O_WRONLY);
    else if (c.stdout_kind == "pipe-closed") out = pipe_write;
    else out = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    close(out);
    if (c.stdout_kind == "closed")
        close(1);
    int err = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(err);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

std::string describe_status(int ws)
{
    if (WIFEXITED(ws)) return std::to_string(WEXITSTATUS(ws));
    if (WIFSIGNALED(ws)) return WTERMSIG(ws) == SIGPIPE ? "SIGPIPE" : "signal " + std::to_string(WTERMSIG(ws));
    return "?";
}

Outcome run_case(const Case &c, const std::string &binary)
{
    char tmpl[] = "/tmp/run_cases.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    write_file(dir + "/stdin", c.in);
    write_file(dir + "/table", c.table);
    write_file(dir + "/file", c.file);
    mkdir((dir + "/dir").c_str(), 0700);
    mkfifo((dir + "/fifo").c_str(), 0600);

    std::vector<std::string> env = c.env, args = c.args;
    for (std::string &e : env)
        name_paths(e, dir);
    for (std::string &a : args)
        name_paths(a, dir);
    args.insert(args.begin(), binary);
    add_emulator(args, env);
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(&a[0]);
    for (std::string &e : env) envp.push_back(&e[0]);
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (c.stdout_kind == "pipe-closed" && pipe(fds) == 0)
        close(fds[0]);  // a reader that has gone away
    // A socket whose peer sent the input and then went away with a byte
    // left unread: the input arrives, then the next read is reset.
    int reset[2] = {-1, -1};
    if (c.stdin_kind == "reset" && socketpair(AF_UNIX, SOCK_STREAM, 0, reset) == 0) {
        EXPECT_EQ(static_cast<ssize_t>(c.in.size()), write(reset[0], c.in.data(), c.in.size()));
        EXPECT_EQ(1, write(reset[1], "x", 1));
        close(reset[0]);
    }
    // A writer of our own that writes the input into a pipe, once or
    // until the pipe's reader has gone (SIGPIPE ends it) or it is killed
    // below.
    int piped[2] = {-1, -1};
    pid_t feeder = -1;
    const bool endless = c.stdin_kind == "endless";
    if ((endless || c.stdin_kind == "pipe") && pipe(piped) == 0) {
        feeder = fork();
        if (feeder == 0) {
            std::signal(SIGPIPE, SIG_DFL);
            close(piped[0]);
            while (!c.in.empty() && write(piped[1], c.in.data(), c.in.size()) > 0 && endless) {
            }
            _exit(0);
        }
        close(piped[1]);
    }
    const int given_in = piped[0] >= 0 ? piped[0] : reset[1];  // the child's standard input, if not a file
    pid_t pid = fork();
    if (pid == 0)
        run_child(c, dir, fds[1], given_in, argv, envp);
    if (fds[1] >= 0)
        close(fds[1]);
    if (given_in >= 0)
        close(given_in);

    Outcome o;
    o.dir = dir;
    int ws = 0;
    for (int waited = 0;; ++waited) {
        if (waitpid(pid, &ws, WNOHANG) == pid) {
            o.status = describe_status(ws);
            break;
        }
        if (waited == 20000) {  // 20 s: the program hangs
            kill(pid, SIGKILL);
            waitpid(pid, &ws, 0);
            o.status = "hung";
            break;
        }
        usleep(1000);
    }
    if (feeder > 0) {  // not yet reaped, so still ours: gone, or waiting on a pipe no one reads
        kill(feeder, SIGKILL);
        waitpid(feeder, nullptr, 0);
    }
    o.out = read_file(dir + "/stdout");
    o.err = read_file(dir + "/stderr");
    collect_files(dir, o);
    for (const char *f : CASE_FILES)
        unlink((dir + "/" + f).c_str());  // "dir" is no file: rmdir below
    rmdir((dir + "/dir").c_str());
    rmdir(dir.c_str());
    return o;
}

bool status_matches(const std::string &expected, const std::string &actual)
{
    std::stringstream alternatives(expected);
    for (std::string one; std::getline(alternatives, one, '|');)
        if (one == actual)
            return true;
    return false;
}

class CaseTest : public testing::Test {
public:
    CaseTest(Case c, std::string binary) : case_(std::move(c)), binary_(std::move(binary)) {}
    void TestBody() override
    {
        Outcome o = run_case(case_, binary_);
        std::string out = case_.out;
        name_paths(out, o.dir);
        SCOPED_TRACE(case_.where);
        EXPECT_TRUE(status_matches(case_.status, o.status))
            << "status " << o.status << ", expected " << case_.status;
        if (case_.out_is_prefix) {
            EXPECT_EQ(0u, o.out.rfind(out, 0)) << "standard output: " << visible(o.out);
        } else {
            EXPECT_EQ(visible(out), visible(o.out)) << "standard output";
        }
        EXPECT_EQ(case_.has_outfile, o.has_outfile) << "whether $OUT was written";
        if (case_.has_outfile && o.has_outfile) {
            EXPECT_EQ(visible(case_.outfile), visible(o.outfile)) << "$OUT";
        }
        EXPECT_EQ("", o.left_behind) << "files left behind";
        std::vector<std::string> lines;
        std::stringstream err_lines(o.err);
        for (std::string line; std::getline(err_lines, line);)
            lines.push_back(line);
        EXPECT_TRUE(o.err.empty() || o.err.back() == '\n') << "standard error: " << visible(o.err);
        EXPECT_EQ(case_.err.size(), lines.size()) << "lines of standard error: " << visible(o.err);
        for (std::size_t i = 0; i < case_.err.size() && i < lines.size(); ++i) {
            std::string want = case_.err[i];
            name_paths(want, o.dir);
            EXPECT_EQ(0u, lines[i].rfind(want, 0)) << "standard error: " << visible(o.err);
        }
    }

private:
    Case case_;
    std::string binary_;
};

// The program a case runs: the one built beside run_cases, or the one an
// environment variable names (tests/windows.sh runs the cases against the
// Windows build that way: RUN_CASES_SEQCONV, RUN_CASES_TXTCLEAN, and
// RUN_CASES_EMULATOR for wine).
std::string binary_for(const std::string &program)
{
    const char *named = program == "seqconv" ? std::getenv("RUN_CASES_SEQCONV")
                        : program == "txtclean" ? std::getenv("RUN_CASES_TXTCLEAN")
                                                : nullptr;
    if (named)
        return named;
    if (program == "seqconv") return SEQCONV_PATH;
#ifdef SEQCONV_TABLE_PATH
    if (program == "seqconv-table") return SEQCONV_TABLE_PATH;
#endif
#ifdef SEQCONV_CHECK_PATH
    if (program == "seqconv-check") return SEQCONV_CHECK_PATH;
#endif
#ifdef SEQCONV_GUESS_PATH
    if (program == "seqconv-guess") return SEQCONV_GUESS_PATH;
#endif
#ifdef SEQCONV_CONVERT_PATH
    if (program == "seqconv-convert") return SEQCONV_CONVERT_PATH;
#endif
#ifdef TXTCLEAN_PATH
    if (program == "txtclean") return TXTCLEAN_PATH;
#endif
    return "";
}

std::string test_name(const std::string &where)
{
    std::string name;
    std::size_t open = where.find('[');
    for (char ch : where.substr(open + 1, where.rfind(']') - open - 1))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

void register_file(const std::string &path)
{
    std::string error;
    std::vector<Case> cases = load_cases(path, error);
    std::string suite = path.substr(path.rfind('/') + 1);
    suite = suite.substr(0, suite.find('.'));
    // A '-' in a name would start the negative half of a test filter, and
    // ctest runs each case by a filter of its name.
    std::replace(suite.begin(), suite.end(), '-', '_');
    if (!error.empty()) {
        testing::RegisterTest(suite.c_str(), "case_file_parses", nullptr, nullptr, __FILE__, __LINE__,
                              [error]() -> testing::Test * {
                                  struct Broken : testing::Test {
                                      std::string e;
                                      void TestBody() override { FAIL() << e; }
                                  };
                                  auto *t = new Broken;
                                  t->e = error;
                                  return t;
                              });
        return;
    }
    const char *platform = std::getenv("RUN_CASES_PLATFORM");
    const bool windows = platform && std::string(platform) == "windows";
    for (Case c : cases) {
        if (windows && !c.windows_status.empty())
            c.status = c.windows_status;
        if (windows && c.has_windows_err)
            c.err = c.windows_err;
        std::string binary = binary_for(c.program);
        testing::RegisterTest(suite.c_str(), test_name(c.where).c_str(), nullptr, c.where.c_str(),
                              __FILE__, __LINE__,
                              [c, binary]() -> testing::Test * { return new CaseTest(c, binary); });
    }
}

}  // namespace

// Writes each small case's input as a fuzz seed: for seqconv the table's
// length in two bytes, the table, then the input; for txtclean the input.
static int dump_seeds(const std::vector<std::string> &files, const std::string &dir)
{
    for (const std::string &folder : {dir, dir + "/seqconv", dir + "/txtclean"}) {
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "run_cases: %s: %s\n", folder.c_str(), std::strerror(errno));
            return 1;
        }
    }
    for (const std::string &f : files) {
        std::string error;
        for (const Case &c : load_cases(f, error)) {
            std::string seed = c.in;
            if (c.program != "seqconv" && c.program != "txtclean")
                continue;
            if (c.program == "seqconv") {
                if (!c.has_table || c.table.size() > 0xFFFF)
                    continue;
                std::string size{static_cast<char>(c.table.size() & 0xFF), static_cast<char>(c.table.size() >> 8)};
                seed = size + c.table + c.in;
            }
            if (seed.size() > 4096)
                continue;
            write_file(dir + "/" + c.program + "/" + test_name(c.where), seed);
        }
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::vector<std::string> files;
    if (DIR *d = opendir(CASES_DIR)) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".cases") == 0)
                files.push_back(std::string(CASES_DIR) + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    if (argc == 3 && std::string(argv[1]) == "--dump-seeds")
        return dump_seeds(files, argv[2]);
    for (const std::string &f : files)
        register_file(f);
    return RUN_ALL_TESTS();
}

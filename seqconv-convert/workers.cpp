// -j: files converted by several processes at once. Each worker is a
// process of its own, forked from this one, so that all the converting
// state (the guesser's counts, the table loaded, the file being written)
// stays the plain static state of one process. A worker is given one
// path at a time by a pipe and sends back its outcome, a plain record
// (the strings it points to are literals of this same program image), by
// another. Outcomes are told in the order the files were given, through
// a window of files given ahead of the first not yet told.
#include "seqconv_convert.h"

#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int WINDOW = 2 * WORKERS_MAX;  // files given ahead of the first not told

struct Worker {
    pid_t pid;     // 0: not started
    int to, from;  // our ends of its pipes
    long long seq; // of the file it converts, or -1: idle
};

struct Slot {
    char input[PATH_MAX];
    ConvertOutcome outcome;
    bool done;
};

Worker workers[WORKERS_MAX];
int worker_max;
Slot slots[WINDOW];
long long given, told;  // files given to workers, and told, so far
Convert convert_one;
Tell tell_one;
Wait wait_one;

bool write_all(int fd, const void *p, std::size_t n)
{
    const char *at = static_cast<const char *>(p);
    while (n > 0) {
        const ssize_t put = write(fd, at, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put, n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Reads n bytes, or fewer where the other end closed first. Returns what
// was read, or -1.
long long read_all(int fd, void *p, std::size_t n)
{
    char *at = static_cast<char *>(p);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, at + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}

// A worker's life: a path in, its outcome out, until its pipe closes.
[[noreturn]] void work(int from, int to)
{
    static char input[PATH_MAX];
    static ConvertOutcome outcome;
    for (std::uint32_t length; read_all(from, &length, sizeof length) == sizeof length;) {
        if (length >= sizeof input || read_all(from, input, length) != static_cast<long long>(length))
            break;
        input[length] = '\0';
        convert_one(input, &outcome);
        if (!write_all(to, &outcome, sizeof outcome))
            break;
    }
    _exit(0);
}

// Starts worker w. Returns false where no process or pipe can be had.
bool start(Worker *w)
{
    int down[2], up[2];
    if (pipe2(down, O_CLOEXEC) != 0)
        return false;
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]), close(down[1]);
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(down[0]), close(down[1]), close(up[0]), close(up[1]);
        return false;
    }
    if (pid == 0) {
        // The other workers' pipes are theirs: held here, they would never
        // see theirs close.
        for (const Worker &other : workers)
            if (other.pid > 0)
                close(other.to), close(other.from);
        close(down[1]), close(up[0]);
        forget_temporary_files();
        std::signal(SIGPIPE, SIG_DFL);
        work(down[0], up[1]);
    }
    close(down[0]), close(up[1]);
    *w = Worker{pid, down[1], up[0], -1};
    return true;
}

// Ends worker w (its pipes closed, it ends as it reads their end) and
// returns how its process ended.
int stop(Worker *w)
{
    close(w->to), close(w->from);
    int status = 0;
    while (waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
    }
    w->pid = 0;
    return status;
}

// Tells every outcome in order that has come.
void tell_done()
{
    while (told < given && slots[told % WINDOW].done) {
        Slot &s = slots[told % WINDOW];
        tell_one(s.input, &s.outcome);
        s.done = false;
        ++told;
    }
}

// The outcome of a worker whose process ended in the middle of a file.
void lost(Worker *w, ConvertOutcome *o)
{
    const int status = stop(w);
    *o = ConvertOutcome{};
    o->result = RESULT_FAILED;
    o->kind = o->ends_in = o->line_ends = "-";
    std::snprintf(o->page, sizeof o->page, "-");
    if (WIFSIGNALED(status))
        std::snprintf(o->message, sizeof o->message, "the process converting it ended by signal %d: %s",
                      WTERMSIG(status), strsignal(WTERMSIG(status)));
    else
        std::snprintf(o->message, sizeof o->message, "the process converting it ended");
}

// Waits for one outcome (or the progress's next turn) and takes it.
void collect()
{
    pollfd waiting[WORKERS_MAX];
    int which[WORKERS_MAX], n = 0;
    for (int i = 0; i < worker_max; ++i)
        if (workers[i].pid > 0 && workers[i].seq >= 0)
            waiting[n] = pollfd{workers[i].from, POLLIN, 0}, which[n++] = i;
    if (n == 0)
        return;
    const int ready = poll(waiting, static_cast<nfds_t>(n), wait_one ? 250 : -1);
    if (ready == 0 && wait_one)
        wait_one();
    for (int k = 0; k < n && ready > 0; ++k) {
        if (waiting[k].revents == 0)
            continue;
        Worker *w = &workers[which[k]];
        Slot &s = slots[w->seq % WINDOW];
        if (read_all(w->from, &s.outcome, sizeof s.outcome) != static_cast<long long>(sizeof s.outcome))
            lost(w, &s.outcome);
        else
            w->seq = -1;
        s.done = true;
    }
    tell_done();
}

Worker *idle_worker()
{
    for (int i = 0; i < worker_max; ++i)
        if (workers[i].pid > 0 && workers[i].seq < 0)
            return &workers[i];
    for (int i = 0; i < worker_max; ++i)
        if (workers[i].pid == 0)
            return start(&workers[i]) ? &workers[i] : nullptr;
    return nullptr;
}

bool any_busy()
{
    for (int i = 0; i < worker_max; ++i)
        if (workers[i].pid > 0 && workers[i].seq >= 0)
            return true;
    return false;
}

}  // namespace

void start_workers(int count, Convert convert, Tell tell, Wait wait)
{
    worker_max = count < WORKERS_MAX ? count : WORKERS_MAX;
    convert_one = convert, tell_one = tell, wait_one = wait;
    // A worker's death is told by its pipe, not by our own.
    std::signal(SIGPIPE, SIG_IGN);
}

void give_to_workers(const char *input)
{
    const std::size_t length = std::strlen(input);
    Worker *w = nullptr;
    while (given - told == WINDOW || !(w = idle_worker())) {
        if (!any_busy())
            break;  // no process to be had: this one converts it
        collect();
    }
    Slot &s = slots[given % WINDOW];
    if (length >= sizeof s.input || !w) {
        static ConvertOutcome outcome;
        tell_done();
        convert_one(input, &outcome);
        if (given == told) {
            tell_one(input, &outcome);
            return;
        }
        // (Outcomes are still to come before it: it waits its turn.)
        std::snprintf(s.input, sizeof s.input, "%s", input);
        s.outcome = outcome, s.done = true;
        ++given;
        return;
    }
    std::memcpy(s.input, input, length + 1);
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    w->seq = given++;
    if (!write_all(w->to, &n, sizeof n) || !write_all(w->to, input, length)) {
        lost(w, &s.outcome);
        s.done = true;
        tell_done();
    }
}

void finish_workers()
{
    while (any_busy())
        collect();
    tell_done();
    for (int i = 0; i < worker_max; ++i)
        if (workers[i].pid > 0)
            stop(&workers[i]);
}

// The writer of the files commands are told to write: a signal while its
// temporary file exists, and an output abandoned.
#include "output_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class OutputFileTest : public testing::Test {
protected:
    char folder[32] = "/tmp/output_file_test.XXXXXX";
    std::string target;
    void SetUp() override
    {
        ASSERT_NE(nullptr, mkdtemp(folder));
        target = std::string(folder) + "/t.tab";
        std::FILE *f = std::fopen(target.c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fputs("old", f);
        std::fclose(f);
    }
    void TearDown() override
    {
        unlink(target.c_str());
        rmdir(folder);
    }
    std::string names()
    {
        std::string all;
        DIR *d = opendir(folder);
        while (const dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                all += std::string(e->d_name) + " ";
        }
        closedir(d);
        return all;
    }
    std::string content()
    {
        char buf[64] = {};
        int fd = open(target.c_str(), O_RDONLY);
        ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
    }
};

// The child makes the temporary file, writes half, and is stopped by sig:
// it must die of the signal, leaving the old file and nothing else. A
// temporary file is named from the start here, as on a file system that
// has no unnamed files: a named one is what the signal must remove.
TEST_F(OutputFileTest, ASignalRemovesTheTemporaryFile)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            use_unnamed_files(false);
            guard_temporary_files();
            // (Two at once, as a result and its report are written.)
            static OutputFile out, second;
            if (open_output(target.c_str(), &out) != OUTPUT_OK || write_output(&out, "ne", 2) != OUTPUT_OK ||
                open_output((std::string(folder) + "/u.tab").c_str(), &second) != OUTPUT_OK)
                _exit(3);
            if (faccessat(out.folder_fd, out.temporary, F_OK, 0) != 0 ||
                faccessat(second.folder_fd, second.temporary, F_OK, 0) != 0)
                _exit(4);
            std::raise(sig);
            _exit(5);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
        EXPECT_EQ("t.tab ", names()) << "signal " << sig;
        EXPECT_EQ("old", content());
    }
}

// Where the file system has unnamed files, the temporary file is one
// until it is renamed into place: even SIGKILL, which no handler sees,
// leaves nothing of it, and the old file whole.
TEST_F(OutputFileTest, KillNineLeavesNothingOfAnUnnamedTemporaryFile)
{
    const int probe = open(folder, O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "no unnamed files where the test writes";
    close(probe);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static OutputFile out;
        if (open_output(target.c_str(), &out) != OUTPUT_OK || write_output(&out, "ne", 2) != OUTPUT_OK)
            _exit(3);
        if (!out.unnamed)
            _exit(4);
        std::raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ("t.tab ", names());
    EXPECT_EQ("old", content());
}

// A signal that whoever started the maker ignores (nohup, a shell's
// trap '' TERM) stays ignored: it neither stops the writing nor leaves a
// file half made.
TEST_F(OutputFileTest, AnIgnoredSignalStaysIgnored)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(sig, SIG_IGN);
            guard_temporary_files();
            struct sigaction now {};
            if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_IGN)
                _exit(3);
            static OutputFile out;
            if (open_output(target.c_str(), &out) != OUTPUT_OK || write_output(&out, "ne", 2) != OUTPUT_OK)
                _exit(4);
            std::raise(sig);
            if (write_output(&out, "w", 1) != OUTPUT_OK || finish_output(&out) != OUTPUT_OK)
                _exit(5);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig << ", status " << status;
        EXPECT_EQ("t.tab ", names()) << "signal " << sig;
        EXPECT_EQ("new", content());
    }
}

TEST_F(OutputFileTest, AbandonedOutputLeavesTheOldFile)
{
    static OutputFile out;
    ASSERT_EQ(OUTPUT_OK, open_output(target.c_str(), &out));
    ASSERT_EQ(OUTPUT_OK, write_output(&out, "new", 3));
    abandon_output(&out);
    EXPECT_EQ("t.tab ", names());
    EXPECT_EQ("old", content());
    ASSERT_EQ(OUTPUT_OK, open_output(target.c_str(), &out));
    ASSERT_EQ(OUTPUT_OK, write_output(&out, "new", 3));
    ASSERT_EQ(OUTPUT_OK, finish_output(&out));
    EXPECT_EQ("t.tab ", names());
    EXPECT_EQ("new", content());
}

}  // namespace

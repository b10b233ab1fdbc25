#include "platform/core/file_size_limit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a write past a 4 KB file-size limit in a child, so the limit and the signal
// setting stay out of the test process. The child's exit code is the write's errno.
int WritePastLimitInChild(bool prepared) {
    char path[] = "/tmp/tessaly-fsize-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    unlink(path);
    const pid_t child = fork();
    if (child == 0) {
        if (prepared) platform::TellFileSizeLimitAsWriteError();
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string bytes(8192, 'x');
        if (pwrite(fd, bytes.data(), bytes.size(), 4096) >= 0) _exit(0);
        _exit(errno == EFBIG ? 27 : 1);
    }
    close(fd);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(FileSizeLimit, AWritePastItFailsInsteadOfEndingTheProcess) {
    EXPECT_EQ(WritePastLimitInChild(true), 27);
    // Without the setting the system ends the writer: what the setting is for.
    EXPECT_EQ(WritePastLimitInChild(false), -SIGXFSZ);
}

}  // namespace

/*
 * Starts a program in a child process and returns its exit code with everything it wrote, standard
 * output and errors in one stream. Arguments prepares the words for it from a full command line.
 */
#include "loader_fixture.h"

#include "platform/execute.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

TRun RunProcess(const fs::path &exe, const fs::path &cwd, const std::vector<std::string> &words,
                const std::string &programmerDir, rlim_t fileSizeLimit)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // Set in the child after the fork, so the limit never binds the test process itself.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
        ::alarm(60);
        if (programmerDir.empty())
            ::unsetenv("ZELVANE_PROGRAMMER_DIR");
        else
            ::setenv("ZELVANE_PROGRAMMER_DIR", programmerDir.c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (const std::string &w : words)
            argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    TRun run;
    char buf[4096];
    // Reads to the end before waiting, because a child that fills the pipe would block for ever if
    // nobody read. The end comes only because the parent has closed its own writing side.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        run.Output.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, such as the alarm, has no exit code and gives -1.
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Arguments(const std::string &line)
{
    std::vector<std::string> words = SplitCommandLine(line);
    words.erase(words.begin());
    return words;
}

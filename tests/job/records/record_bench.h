/*
 * Runs a bench as a child process with its standard output on a pipe, so that a test can follow it
 * step by step, wait for it to end or kill it midway. Reading drives everything: each line taken
 * from the pipe is also kept in memory, and the values are later picked from those kept lines, not
 * from the pipe.
 */
#pragma once

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

// One record_bench process; its lines are read as they come.
class TBench
{
  public:
    // argv[0] is the program, record_bench unless given (unshare, say).
    explicit TBench(const std::vector<std::string> &args,
                    const std::string &program = ZV_RECORD_BENCH)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of all, which must stay unchanged until the spawn
        // call returns.
        std::vector<char *> argv;
        for (std::string &arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("record_bench did not start");
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this write end, reading would never reach the end of the output.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~TBench()
    {
        // Zero means already reaped; kill with pid 0 would signal the test's own process group.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fclose(out_);
    }
    TBench(const TBench &) = delete;
    TBench &operator=(const TBench &) = delete;

    // The next line, or "" at the end.
    std::string ReadLine()
    {
        char line[256];
        if (!std::fgets(line, sizeof line, out_))
            return "";
        std::string text = line;
        text.erase(text.find_last_not_of('\n') + 1);
        lines_.push_back(text);
        return text;
    }
    // Reads until the n-th line starting with word.
    void WaitFor(const std::string &word, int n)
    {
        // With "done" and 2, "reserved 1000" is passed over, "done 1000" leaves n at 1 and "done
        // 1003" returns.
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            if (line.rfind(word + " ", 0) == 0 && --n == 0)
                return;
        FAIL() << "record_bench ended before " << n << " more \"" << word << "\"";
    }
    // Every line to the end; the exit status as waitpid gives it.
    int Finish()
    {
        // Drained before waiting, since a child blocked on a full pipe would never exit.
        while (!ReadLine().empty()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }
    void Kill()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    // The values after word, in order.
    std::vector<std::uint64_t> Values(const std::string &word) const
    {
        std::vector<std::uint64_t> values;
        // Only lines read so far count; "reserved 1003" gives 1003.
        for (const std::string &line : lines_)
            if (line.rfind(word + " ", 0) == 0)
                values.push_back(std::stoull(line.substr(word.size() + 1)));
        return values;
    }

  private:
    pid_t pid_ = 0;
    FILE *out_ = nullptr;
    std::vector<std::string> lines_;
};

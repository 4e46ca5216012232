#pragma once
// Runs the real zym program as a child process with its own HOME and XDG folders and the keys of
// the local service in its environment; collects its exit status, standard output and error.
#include "test_paths.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zymtest {

struct ZymResult
{
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

class ZymProcess
{
public:
    // home: the child's HOME (its config and data folders are below it).
    ZymProcess(std::string home, std::map<std::string, std::string> env)
        : home_(std::move(home)), env_(std::move(env))
    {}

    // Starts zym with the arguments; stdin gets `input` and is then closed.
    void Start(const std::vector<std::string>& args, const std::string& input = "")
    {
        int in[2], out[2], err[2];
        ::pipe2(in, O_CLOEXEC);
        ::pipe2(out, O_CLOEXEC);
        ::pipe2(err, O_CLOEXEC);
        const std::string program = BinaryDir() + "/bin/zym";
        std::vector<std::string> envText{"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config",
                                         "XDG_DATA_HOME=" + home_ + "/.local/share", "PATH=/usr/bin:/bin",
                                         "TMPDIR=" + home_};
        for (const auto& [name, value] : env_) {
            envText.push_back(name + "=" + value);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : envText) {
                envp.push_back(e.data());
            }
            envp.push_back(nullptr);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (!input.empty()) {
            (void)!::write(in[1], input.data(), input.size());
        }
        ::close(in[1]);
        outFd_ = out[0];
        errFd_ = err[0];
        // Drain both pipes while the child runs, so it never blocks on a full pipe.
        reader_ = std::thread([this] {
            pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
            int open = 2;
            char buffer[65536];
            while (open > 0 && ::poll(fds, 2, -1) > 0) {
                for (int i = 0; i < 2; ++i) {
                    if (fds[i].fd < 0 || fds[i].revents == 0) {
                        continue;
                    }
                    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (got <= 0) {
                        ::close(fds[i].fd);
                        fds[i].fd = -1;
                        --open;
                        continue;
                    }
                    (i == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(got));
                }
            }
        });
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    ZymResult Wait()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reader_.join();
        result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result_;
    }

    ZymResult Run(const std::vector<std::string>& args, const std::string& input = "")
    {
        Start(args, input);
        return Wait();
    }

private:
    std::string home_;
    std::map<std::string, std::string> env_;
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    std::thread reader_;
    ZymResult result_;
};

} // namespace zymtest

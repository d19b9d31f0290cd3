// Runs the built tavix with its error stream on a pseudo-terminal, as a
// person at a terminal sees it; the standard output goes to a file and the
// standard input is /dev/null.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "driver/run_tavix.h"

inline Run_Result Run_Tavix_On_Terminal(const std::filesystem::path &dir, const std::vector<std::string> &args)
{
    Run_Result r{-1, "", ""};
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return r;
    }
    // The bytes as written: no line end turned into a carriage return and
    // a line feed.
    termios modes;
    tcgetattr(slave, &modes);
    modes.c_oflag &= ~OPOST;
    tcsetattr(slave, TCSANOW, &modes);

    const std::string out_file = (dir / ".stdout").string();
    std::vector<std::string> words = {TAVIX_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(slave, 2);
        close(master);
        unsetenv("TAVIXOPT");
        unsetenv("DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    // Read until the child has gone (the terminal then reports an error);
    // a run that hangs is killed after two minutes.
    char buffer[4096];
    for (int waited = 0;;) {
        pollfd p{master, POLLIN, 0};
        int ready = poll(&p, 1, 1000);
        if (ready == 0) {
            if (++waited == 120) {
                kill(child, SIGKILL);
                ADD_FAILURE() << "tavix hangs";
            }
            continue;
        }
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
        if (n > 0)
            r.Err.append(buffer, size_t(n));
    }
    close(master);
    int status;
    waitpid(child, &status, 0);
    r.Exit_Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = Read_File(out_file);
    std::filesystem::remove(out_file);
    return r;
}

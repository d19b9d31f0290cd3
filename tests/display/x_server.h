// A private virtual X server for the window tests, and screenshots of a
// window on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Starts Xvfb on a display number it picks itself (so that parallel tests
// never collide); Ready() is false when it cannot run here.
class X_Server {
  public:
    X_Server()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t parent = getpid();
        Pid = fork();
        if (Pid == 0) {
            // The server goes with the test, even when the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            dup2(fds[1], 3);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1400x1100x24", "-nolisten", "tcp", "-ac",
                   "-br", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        // The server writes its display number once it accepts clients.
        struct pollfd p {fds[0], POLLIN, 0};
        while (Pid > 0 && poll(&p, 1, 10000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            Display = ":" + number;
    }
    ~X_Server()
    {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    X_Server(const X_Server &) = delete;
    X_Server &operator=(const X_Server &) = delete;

    bool Ready() const { return !Display.empty(); }
    std::string Display;

  private:
    pid_t Pid = -1;
};

struct Screenshot {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels; // 0x00RRGGBB
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

inline bool Screenshot_Tool_Present() { return std::system("command -v import >/dev/null 2>&1") == 0; }

// The contents of the top-level window called "tavix"; empty when there
// is no such window.
inline Screenshot Take_Screenshot(const std::string &display, const std::string &file)
{
    Screenshot shot;
    std::string cmd = "timeout 20 import -display " + display + " -window tavix -depth 8 ppm:" + file + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return shot;
    std::FILE *f = std::fopen(file.c_str(), "rb");
    if (!f)
        return shot;
    int max = 0;
    if (std::fscanf(f, "P6 %d %d %d", &shot.Width, &shot.Height, &max) == 3 && max == 255 && std::fgetc(f) != EOF &&
        shot.Width > 0 && shot.Height > 0) {
        shot.Pixels.resize(static_cast<std::size_t>(shot.Width) * shot.Height);
        for (std::uint32_t &p : shot.Pixels) {
            unsigned char rgb[3];
            if (std::fread(rgb, 1, 3, f) != 3) {
                shot = Screenshot{};
                break;
            }
            p = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
        }
    }
    std::fclose(f);
    if (shot.Pixels.empty())
        shot = Screenshot{};
    return shot;
}

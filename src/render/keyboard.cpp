/*
 * Reads single keys from the standard input without waiting, and undoes its change to the terminal
 * afterwards. Keyboard_Open decides whether keys can come at all and, for a terminal in the
 * foreground, saves the settings and turns off line input and echo. Key_Hit then polls and parks
 * one byte in Pending_Key, which Read_Key hands over and clears. Once Input_Ended is set, Key_Hit
 * reads nothing more until Keyboard_Open resets it.
 */
#include "render/keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Touched from signal handlers: plain data only.
struct termios Saved_State;
volatile std::sig_atomic_t Terminal_Changed = 0;
bool Handlers_Installed = false;

bool Input_Ended = false;
int Pending_Key = -1;

const int Restore_Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Restore_Terminal()
{
    // The flag is up only once Saved_State has been filled, so a second call, or one without a
    // change, does nothing.
    if (Terminal_Changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Saved_State);
        Terminal_Changed = 0;
    }
}

extern "C" void Restore_On_Signal(int sig)
{
    Restore_Terminal();
    // The signal is blocked while its handler runs, so the raised one strikes on return and ends
    // the process with the default action.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void Restore_At_Exit() { Restore_Terminal(); }

void Install_Handlers()
{
    if (Handlers_Installed)
        return;
    Handlers_Installed = true;
    std::atexit(Restore_At_Exit);
    for (int sig : Restore_Signals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal the caller chose to ignore stays ignored.
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = Restore_On_Signal;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

} // namespace

void Keyboard_Open()
{
    Pending_Key = -1;
    Input_Ended = false;
    if (Terminal_Changed)
        return;
    if (!isatty(STDIN_FILENO)) {
        // A file on the standard input is data, not someone at the keys.
        struct stat info;
        if (fstat(STDIN_FILENO, &info) != 0 || S_ISREG(info.st_mode))
            Input_Ended = true;
        return;
    }
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) {
        // In the background: the terminal's keys belong to someone else.
        Input_Ended = true;
        return;
    }
    struct termios state;
    if (tcgetattr(STDIN_FILENO, &state) != 0)
        return;
    Saved_State = state;
    Install_Handlers();
    state.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    state.c_cc[VMIN] = 0;
    state.c_cc[VTIME] = 0;
    // Raised before the change, so that a signal arriving between the two steps still restores the
    // terminal.
    Terminal_Changed = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &state) != 0)
        Terminal_Changed = 0;
}

void Keyboard_Close() { Restore_Terminal(); }

bool Key_Hit()
{
    // An unread key is kept: repeated calls answer true without taking another byte.
    if (Pending_Key >= 0)
        return true;
    if (Input_Ended)
        return false;
    struct pollfd p {};
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    int ready = poll(&p, 1, 0);
    if (ready < 0) {
        if (errno != EINTR)
            Input_Ended = true;
        return false;
    }
    if (ready == 0)
        return false;
    if ((p.revents & (POLLIN | POLLHUP)) == 0) {
        // POLLNVAL or POLLERR: no usable input at all.
        Input_Ended = true;
        return false;
    }
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) {
        Pending_Key = c;
        return true;
    }
    // Reading 0 bytes is the end of the input; EAGAIN and EINTR pass, so a later call tries again.
    if (n == 0 || (errno != EAGAIN && errno != EINTR))
        Input_Ended = true;
    return false;
}

int Read_Key()
{
    if (!Key_Hit())
        return -1;
    int key = Pending_Key;
    Pending_Key = -1;
    return key;
}

// The terminal preview: the picture in true-colour half blocks (each
// character cell shows two pixel rows: the upper in the foreground colour
// of an upper-half block, the lower in the background colour) on the rows
// at the bottom of the controlling terminal. The rows above are made a
// scrolling region of their own, so console messages keep flowing there
// while the picture stays put; closing wipes the picture and gives the
// terminal its whole height back.
#include "display/preview.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "display/palette.h"

namespace {

// Rows kept for console messages.
constexpr int MESSAGE_ROWS = 4;

// Written from the signal handler: prepared beforehand, plain data only.
int Tty = -1;
char Wipe_Text[4096];
std::size_t Wipe_Length = 0;
struct sigaction Previous_Actions[4];
bool Handler_Installed[4];
const int Wipe_Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void Write_All(int fd, const char *text, std::size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

extern "C" void Wipe_On_Signal(int sig)
{
    if (Tty >= 0 && Wipe_Length > 0)
        Write_All(Tty, Wipe_Text, Wipe_Length);
    Wipe_Length = 0;
    for (int i = 0; i < 4; i++) {
        if (Wipe_Signals[i] != sig || !Handler_Installed[i])
            continue;
        const struct sigaction &previous = Previous_Actions[i];
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
            return;
        }
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Puts the wiping handler in front of whatever handles the signals now (a
// handler installed after ours, such as the keyboard's, is kept and called
// after the wipe).
void Install_Wipe_Handlers()
{
    for (int i = 0; i < 4; i++) {
        struct sigaction current {};
        sigaction(Wipe_Signals[i], nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == Wipe_On_Signal)
            continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        Previous_Actions[i] = current;
        Handler_Installed[i] = true;
        struct sigaction action {};
        action.sa_handler = Wipe_On_Signal;
        sigemptyset(&action.sa_mask);
        sigaction(Wipe_Signals[i], &action, nullptr);
    }
}

void Remove_Wipe_Handlers()
{
    for (int i = 0; i < 4; i++) {
        if (!Handler_Installed[i])
            continue;
        struct sigaction current {};
        sigaction(Wipe_Signals[i], nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == Wipe_On_Signal)
            sigaction(Wipe_Signals[i], &Previous_Actions[i], nullptr);
        Handler_Installed[i] = false;
    }
}

bool Usable_Term()
{
    const char *term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

int Open_Tty()
{
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // In the background the terminal belongs to the job in front.
    if (!isatty(fd) || tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return -1;
    }
    return fd;
}

class Terminal_Preview : public Preview {
  public:
    Terminal_Preview(int fd, int rows, int columns, int width, int height)
        : Width(width), Height(height), Rows(rows)
    {
        Tty = fd;
        const int grid_width = std::min(width, columns);
        const int grid_height = std::min(height, 2 * (rows - MESSAGE_ROWS));
        Picture_Rows = (grid_height + 1) / 2;
        First_Row = Rows - Picture_Rows + 1;
        Columns = Picks(width, grid_width);
        Pixel_Rows = Picks(height, grid_height);
        Cell_Row_Of.assign(static_cast<std::size_t>(height), -1);
        for (std::size_t r = 0; r < Pixel_Rows.size(); r++)
            Cell_Row_Of[static_cast<std::size_t>(Pixel_Rows[r])] = static_cast<int>(r / 2);

        // The wipe: blank the picture rows, give back the whole height, and
        // put the cursor where the messages had got to.
        std::string wipe = "\0337";
        for (int r = 0; r < Picture_Rows; r++)
            wipe += "\033[" + std::to_string(First_Row + r) + ";1H\033[0m\033[2K";
        wipe += "\033[r\0338";
        Wipe_Length = std::min(wipe.size(), sizeof Wipe_Text);
        std::memcpy(Wipe_Text, wipe.data(), Wipe_Length);

        // Room for the picture: the line breaks scroll whatever the cursor
        // has above it out of the bottom rows, then the cursor goes back up.
        std::string start(static_cast<std::size_t>(Picture_Rows), '\n');
        start += "\033[" + std::to_string(Picture_Rows) + "A\0337\033[1;" + std::to_string(First_Row - 1) + "r\0338";
        Install_Wipe_Handlers();
        Write_All(Tty, start.data(), start.size());
    }

    ~Terminal_Preview() override
    {
        Write_All(Tty, Wipe_Text, Wipe_Length);
        Wipe_Length = 0;
        Remove_Wipe_Handlers();
        close(Tty);
        Tty = -1;
    }

    void Show(const std::uint32_t *pixels, int top, int bottom) override
    {
        int first = -1, last = -1;
        for (int y = std::max(top, 0); y <= bottom && y < Height; y++) {
            int cell_row = Cell_Row_Of[static_cast<std::size_t>(y)];
            if (cell_row < 0)
                continue;
            if (first < 0)
                first = cell_row;
            last = cell_row;
        }
        if (first < 0)
            return;
        // The keyboard may have taken the signals since the last refresh.
        Install_Wipe_Handlers();
        Text.assign("\0337");
        for (int r = first; r <= last; r++) {
            Text += "\033[" + std::to_string(First_Row + r) + ";1H";
            std::uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;
            const std::size_t upper = static_cast<std::size_t>(Pixel_Rows[static_cast<std::size_t>(2 * r)]);
            const bool has_lower = static_cast<std::size_t>(2 * r + 1) < Pixel_Rows.size();
            const std::size_t lower =
                has_lower ? static_cast<std::size_t>(Pixel_Rows[static_cast<std::size_t>(2 * r + 1)]) : 0;
            for (int column : Columns) {
                std::uint32_t u = pixels[upper * static_cast<std::size_t>(Width) + static_cast<std::size_t>(column)];
                std::uint32_t l =
                    has_lower ? pixels[lower * static_cast<std::size_t>(Width) + static_cast<std::size_t>(column)] : 0;
                if (u != fg) {
                    Colour_Code(38, u);
                    fg = u;
                }
                if (l != bg) {
                    Colour_Code(48, l);
                    bg = l;
                }
                Text += "\u2580";
            }
            Text += "\033[0m";
        }
        Text += "\0338";
        Write_All(Tty, Text.data(), Text.size());
    }

    bool Is_Window() const override { return false; }
    int Refresh_Interval() const override { return 200; }

  private:
    // For each of to places, the first of from places that falls on it.
    static std::vector<int> Picks(int from, int to)
    {
        std::vector<int> picks;
        for (int i = 0; i < from && static_cast<int>(picks.size()) < to; i++)
            if (Shrunk(i, from, to) >= static_cast<int>(picks.size()))
                picks.push_back(i);
        return picks;
    }

    void Colour_Code(int kind, std::uint32_t pixel)
    {
        Text += "\033[" + std::to_string(kind) + ";2;" + std::to_string(pixel >> 16 & 255) + ";" +
                std::to_string(pixel >> 8 & 255) + ";" + std::to_string(pixel & 255) + "m";
    }

    int Width, Height, Rows;
    int Picture_Rows = 0, First_Row = 0;
    std::vector<int> Columns, Pixel_Rows;
    // The picture row (cell row) each pixel row is shown in, or -1.
    std::vector<int> Cell_Row_Of;
    std::string Text;
};

} // namespace

bool Terminal_Available()
{
    if (!Usable_Term())
        return false;
    int fd = Open_Tty();
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::unique_ptr<Preview> Open_Terminal(int width, int height)
{
    if (!Usable_Term() || width <= 0 || height <= 0)
        return nullptr;
    int fd = Open_Tty();
    if (fd < 0)
        return nullptr;
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row < MESSAGE_ROWS + 2 || size.ws_col < 2) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<Terminal_Preview>(fd, size.ws_row, size.ws_col, width, height);
}

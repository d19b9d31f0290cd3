/*
 * Measures how far a render has come, estimates the time left and prints both as a line of text.
 * Progress_Estimate does the arithmetic, Progress_Line decides when to print and how, and the free
 * functions at the end drive the single Run_Progress object. Progress_Begin must come first; until
 * then, and after Progress_End, the calls that use that object do nothing. Render threads touch
 * only the two atomic counters, which Progress_Tick and Progress_Line_Done pass on. Run_Progress
 * itself has no lock, so the functions that use it must not run at the same time.
 */
#include "driver/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "driver/console.h"
#include "driver/globals.h"

// Keeps 0 <= Done_Before <= Lines whatever is passed in, so the number of lines to render is not
// negative.
Progress_Estimate::Progress_Estimate(int lines, int lines_done, double start)
    : Lines(std::max(lines, 0)), Done_Before(std::clamp(lines_done, 0, std::max(lines, 0))), Start(start),
      Pace_Start(start)
{
}

void Progress_Estimate::Weigh_Lines(const std::vector<double> &costs)
{
    // Takes one cost for each line this run renders. With any other number the costs are ignored
    // and the lines keep equal weight.
    if (int(costs.size()) != Lines - Done_Before)
        return;
    // Running sums with a leading 0: costs 1 and 3 give 0, 1, 4, so entry n is the work of the
    // first n lines.
    Work_Before.assign(1, 0.0);
    for (double c : costs)
        Work_Before.push_back(Work_Before.back() + c);
}

// The work left as a multiple of the work done; At multiplies it by the time spent. Lines begun
// but not finished count half. With 100 equal lines, 20 traced and 24 begun, 22 are done and 78 /
// 22 is about 3.5, so 10 seconds so far mean about 35 more.
double Progress_Estimate::Share_Left() const
{
    const int to_render = Lines - Done_Before;
    // Held to to_render, which is also the last index of Work_Before.
    const int traced = std::min(std::max(Rendered, Traced), to_render);
    const int begun = std::min(std::max(traced, Begun), to_render);
    auto work_before = [this](int lines) {
        return Work_Before.empty() ? double(lines) : Work_Before[std::size_t(lines)];
    };
    const double done = work_before(traced) + 0.5 * (work_before(begun) - work_before(traced));
    const double total = work_before(to_render);
    return done > 0 ? (total - done) / done : 0.0;
}

Progress_Figures Progress_Estimate::At(double now, long rays) const
{
    Progress_Figures f;
    f.Lines = Lines;
    f.Lines_Done = std::min(Done_Before + Rendered, Lines);
    f.Percent = Lines > 0 ? 100.0 * f.Lines_Done / Lines : 100.0;
    f.Elapsed = std::max(now - Start, 0.0);
    f.Rays = rays;
    f.Rays_Per_Second = f.Elapsed > 0 ? double(rays) / f.Elapsed : 0.0;
    // The lines of this run at the pace of this run so far: the lines found
    // in a continued file took no time here.
    if (f.Lines_Done >= Lines)
        f.Left = 0;
    else if (Rendered > 0 && now > Pace_Start)
        f.Left = (now - Pace_Start) * Share_Left();
    else
        f.Left = -1;
    return f;
}

std::string Format_Duration(double seconds)
{
    // Rounded before it is split, so 59.6 gives "1:00" and not "0:60"; 3725 gives "1:02:05".
    long s = std::lround(std::max(seconds, 0.0));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

namespace {

std::string Rays_Per_Second(double r)
{
    char text[32];
    if (r >= 1e6)
        std::snprintf(text, sizeof text, "%.2f M rays/s", r / 1e6);
    else if (r >= 1e3)
        std::snprintf(text, sizeof text, "%.1f k rays/s", r / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f rays/s", r);
    return text;
}

} // namespace

std::string Progress_Text(const Progress_Figures &f)
{
    char text[160];
    // The temporary strings live until the call ends, which keeps their c_str() pointers valid.
    std::snprintf(text, sizeof text, "%5.1f%%  %d of %d lines  %s elapsed  %s left  %s", f.Percent, f.Lines_Done,
                  f.Lines, Format_Duration(f.Elapsed).c_str(), f.Left < 0 ? "-:--" : Format_Duration(f.Left).c_str(),
                  Rays_Per_Second(f.Rays_Per_Second).c_str());
    return text;
}

std::string Final_Progress_Text(const Progress_Figures &f, bool stopped)
{
    char text[200];
    if (stopped)
        std::snprintf(text, sizeof text, "Stopped at %d of %d lines (%.1f%%) after %s, %ld rays, %s", f.Lines_Done,
                      f.Lines, f.Percent, Format_Duration(f.Elapsed).c_str(), f.Rays,
                      Rays_Per_Second(f.Rays_Per_Second).c_str());
    else
        std::snprintf(text, sizeof text, "Done: %d of %d lines in %s, %ld rays, %s", f.Lines_Done, f.Lines,
                      Format_Duration(f.Elapsed).c_str(), f.Rays, Rays_Per_Second(f.Rays_Per_Second).c_str());
    return text;
}

Progress_Line::Progress_Line(int lines, int lines_done, bool terminal, Clock clock, Sink sink)
    : Estimate(lines, lines_done, clock()), Terminal(terminal), Now(clock), Write(sink)
{
}

void Progress_Line::Tick(long rays)
{
    const double now = Now();
    const Progress_Figures f = Estimate.At(now, rays);
    if (Terminal) {
        // Redrawing for every line of a fast render would cost more than the
        // lines; a fifth of a second is as often as anyone reads it.
        if (Last_Draw >= 0 && now - Last_Draw < 0.2)
            return;
        Last_Draw = now;
        Draw(Progress_Text(f), false);
        return;
    }
    // The whole picture is the final line's.
    if (f.Lines_Done >= f.Lines)
        return;
    // Without a terminal one line is printed per tenth reached: 37 of 120 lines gives 3. A jump
    // from 1 to 4 prints a single line. 10LL keeps the product from overflowing int.
    const int tenth = f.Lines > 0 ? int(10LL * f.Lines_Done / f.Lines) : 10;
    if (tenth <= Last_Tenth)
        return;
    Last_Tenth = tenth;
    Draw(Progress_Text(f), true);
}

void Progress_Line::Finish(long rays, bool stopped)
{
    Draw(Final_Progress_Text(Estimate.At(Now(), rays), stopped), true);
}

void Progress_Line::Draw(const std::string &figures, bool end_line)
{
    const std::string text = Label + figures;
    if (!Terminal) {
        Write(text + "\n");
        return;
    }
    // Blanks over whatever of the longer line before is left.
    std::string line = "\r" + text;
    // The carriage return goes back to the start without erasing: after 60 characters, a text of
    // 55 needs 5 blanks.
    if (Last_Length > text.size())
        line.append(Last_Length - text.size(), ' ');
    if (end_line)
        line += "\n";
    // A finished line leaves nothing to blank out, so the next one starts from 0.
    Last_Length = end_line ? 0 : text.size();
    Write(line);
}

namespace {

std::optional<Progress_Line> Run_Progress;
// Lines of this run the render threads have begun and finished, and the
// first of them.
std::atomic<int> Begun_Ahead{0}, Traced_Ahead{0};
int Run_First_Line = 0;

double Seconds_Now()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed, so elapsed times stay right.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Progress_Begin(int lines, int lines_done)
{
    // Cleared for each run, since the counters outlive a single picture.
    Begun_Ahead = 0;
    Traced_Ahead = 0;
    Run_First_Line = First_Line;
    Run_Progress.emplace(lines, lines_done, Error_Stream_Is_Terminal(), Seconds_Now, Console_Write);
    // Counts from the first frame rendered: frame 7 of 5 to 14 is labelled "Frame 7 (3 of 10)".
    if (Current_Frame >= 0)
        Run_Progress->Set_Label("Frame " + std::to_string(Current_Frame) + " (" +
                                std::to_string(Current_Frame - First_Frame + 1) + " of " +
                                std::to_string(Last_Frame - First_Frame + 1) + ")  ");
}

bool Progress_Shown() { return Run_Progress.has_value(); }

void Progress_Weigh_Lines(const std::vector<double> &costs)
{
    if (Run_Progress)
        Run_Progress->Weigh_Lines(costs);
}

void Progress_Tracing_Starts()
{
    if (Run_Progress)
        Run_Progress->Tracing_Starts();
}

void Progress_Tick()
{
    if (!Run_Progress)
        return;
    // Passed on before the tick, so that its estimate uses the newest counts.
    Run_Progress->Lines_Ahead(Begun_Ahead, Traced_Ahead);
    Run_Progress->Tick(This_Thread.Stats.Number_Of_Rays);
}

void Progress_Line_Done()
{
    if (!Run_Progress)
        return;
    Run_Progress->Lines_Ahead(Begun_Ahead, Traced_Ahead);
    Run_Progress->Line_Done(This_Thread.Stats.Number_Of_Rays);
}

void Progress_Line_Begun(int y)
{
    if (y >= Run_First_Line)
        Begun_Ahead.fetch_add(1, std::memory_order_relaxed);
}

void Progress_Line_Traced(int y)
{
    // Not the extra line anti-aliasing traces above the first.
    if (y >= Run_First_Line)
        Traced_Ahead.fetch_add(1, std::memory_order_relaxed);
}

void Progress_End(Progress_Ending how)
{
    if (!Run_Progress)
        return;
    // A failed run prints no closing line, but the object is still dropped below, so later calls
    // do nothing.
    if (how != Progress_Ending::Failed)
        Run_Progress->Finish(This_Thread.Stats.Number_Of_Rays, how == Progress_Ending::Stopped);
    Run_Progress.reset();
}

// The progress line of +vP: percent, lines done of lines, elapsed time, the
// time left and rays per second, rewritten in place on a terminal; one last
// line with the totals when the render ends or is stopped.
//
// Lines count when they are put in order (the order they are written in),
// so the figures are the same on one thread and on many. Lines that a
// continued render (+c) found in its file count as done but not as
// rendered: the time left comes from the lines rendered in this run.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The figures at one moment.
struct Progress_Figures {
    int Lines_Done;     // in the file, from an earlier run or this one
    int Lines;          // of the picture (or of the band +s and +e give)
    double Percent;
    double Elapsed;     // seconds since this run began rendering
    double Left;        // estimated seconds to go; negative while unknown
    long Rays;
    double Rays_Per_Second;
};

// The arithmetic of the line, apart from any clock or stream.
class Progress_Estimate {
  public:
    // lines of the picture, lines_done of them already in the file; start is
    // the time rendering begins.
    Progress_Estimate(int lines, int lines_done, double start);
    // The time the first line is started, after the object index is built:
    // the pace of the lines is measured from here, so that a long build
    // does not count as the first lines' time.
    void Tracing_Starts(double now) { Pace_Start = now; }
    // What each line still to render costs, relative to the others, in the
    // order they are rendered; the time left is then the pace of the work
    // done so far applied to the work left. Without it every line costs
    // alike. Costs for another number of lines are not taken.
    void Weigh_Lines(const std::vector<double> &costs);
    void Line_Done() { Rendered++; }
    // Render threads work on lines ahead of the order: of this run's lines,
    // begun have been started and traced of them finished (traced, and
    // supersampled with anti-aliasing), whether or not they are in order
    // yet. The pace is that of the work done, lines begun counting half.
    void Lines_Ahead(int begun, int traced)
    {
        Begun = begun;
        Traced = traced;
    }
    Progress_Figures At(double now, long rays) const;

  private:
    // The time left for each second spent so far.
    double Share_Left() const;
    int Lines, Done_Before, Rendered = 0, Begun = 0, Traced = 0;
    double Start, Pace_Start;
    // Work_Before[k]: the cost of the first k lines of this run.
    std::vector<double> Work_Before;
};

// "1:05", "12:00:07"; seconds rounded to the nearest.
std::string Format_Duration(double seconds);
// The line while rendering, and the one it ends with.
std::string Progress_Text(const Progress_Figures &f);
std::string Final_Progress_Text(const Progress_Figures &f, bool stopped);

// The line itself. On a terminal it is rewritten in place at most five
// times a second; elsewhere (a log file) a whole line is written at each
// tenth of the picture, so a log does not fill with carriage returns.
class Progress_Line {
  public:
    using Clock = double (*)();
    using Sink = void (*)(const std::string &);
    Progress_Line(int lines, int lines_done, bool terminal, Clock clock, Sink sink);
    void Tracing_Starts() { Estimate.Tracing_Starts(Now()); }
    void Weigh_Lines(const std::vector<double> &costs) { Estimate.Weigh_Lines(costs); }
    void Lines_Ahead(int begun, int traced) { Estimate.Lines_Ahead(begun, traced); }
    // Redraws when it is time to.
    void Tick(long rays);
    void Line_Done(long rays)
    {
        Estimate.Line_Done();
        Tick(rays);
    }
    void Finish(long rays, bool stopped);
    // Text put before every line drawn (the frame of an animation).
    void Set_Label(std::string label) { Label = std::move(label); }

  private:
    void Draw(const std::string &text, bool end_line);
    Progress_Estimate Estimate;
    const bool Terminal;
    const Clock Now;
    const Sink Write;
    double Last_Draw = -1;
    int Last_Tenth = -1;
    std::size_t Last_Length = 0;
    std::string Label;
};

// The run's line (the driver and the renderer share it). Begin makes it;
// the others do nothing when there is none. In an animation each line
// begins with the frame: "Frame 7 (3 of 5)  ".
void Progress_Begin(int lines, int lines_done);
bool Progress_Shown();
void Progress_Weigh_Lines(const std::vector<double> &costs);
void Progress_Tracing_Starts();
void Progress_Tick();
void Progress_Line_Done();
// A render thread began line y ahead of the order, or finished its work on
// it (any thread may call them).
void Progress_Line_Begun(int y);
void Progress_Line_Traced(int y);
enum class Progress_Ending { Done, Stopped, Failed };
// The totals line: Done, or Stopped for a render ended early by a key (+x).
// Failed ends the line without totals (an error message follows it).
void Progress_End(Progress_Ending how);

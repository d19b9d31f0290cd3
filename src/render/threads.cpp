#include "render/threads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "driver/progress.h"
#include "index/index.h"
#include "render/camera.h"
#include "render/render.h"
#include "render/sampling.h"
#include "scene/colour.h"
#include "scene/random.h"

namespace {

// A supersample computed ahead of the ordered pass.
struct Ahead_Sample {
    Colour Result;
    int X;
    // Where its counters start in the line's Counters (Pack_Counters).
    std::uint32_t Counters;
    // Taken by the ordered pass while the line is open.
    bool Used;
};

// One line in flight. A slot is reused for a later line once the ordered
// pass no longer needs it.
struct Line_Slot {
    int Line = INT_MIN;
    bool Traced = false;
    int Samples = NOT_STARTED;
    // The counters of the line's primary rays.
    Statistics Line_Stats{};
    // In the render's memory (Slot_Memory), made without being filled: the
    // render thread that first writes a line here takes the memory's
    // first-touch cost, not the starting thread.
    Colour *Primary = nullptr;
    // Supersamples computed ahead, in the order of their pixels: by the
    // line's first guess (Guessed_At giving 1 + the index of each pixel's
    // in Ahead, or 0), then by its second look (from the end of Ahead
    // back). Only some pixels are supersampled, so a line holds them and
    // their counters compactly: many lines fit in the memory the slots may
    // take. Ahead_Unclipped: their colours before clipping, by the same
    // index (Keep_Unclipped).
    std::uint32_t *Guessed_At = nullptr;
    Ahead_Sample *Ahead = nullptr;
    Colour *Ahead_Unclipped = nullptr;
    size_t Guessed = 0, Refined = 0;
    long *Counters = nullptr;
    size_t Counters_Used = 0, Counter_Room = 0;
    // The counters of all the supersamples computed ahead, summed.
    Statistics Samples_Stats{};
    // Of the ordered pass alone: while the line is open, the supersamples
    // it takes are marked Used and their counters are counted when it
    // closes, as all of them less those not used: one record a line to read
    // instead of one a supersample.
    bool Open = false;
    // What the work of the primary rays and of the supersamples printed,
    // held for the ordered pass.
    Message_Log Line_Messages, Sample_Messages, Refine_Messages;
    // The colours of Primary before clipping (Keep_Unclipped).
    Colour *Primary_Unclipped = nullptr;

    // Samples: the first guess, then the second look, then DONE.
    enum { NOT_STARTED, RUNNING, GUESSED, REFINING, DONE };
};

struct Task {
    enum Kind { NONE, TRACE, SAMPLE, REFINE } What;
    int Line;
};

// A supersample's counters are mostly 0: they are kept as bit masks of
// those that are not, followed by their values.
constexpr size_t COUNTERS = sizeof(Statistics) / sizeof(long);
static_assert(COUNTERS * sizeof(long) == sizeof(Statistics));
constexpr size_t MASK_WORDS = (COUNTERS + 63) / 64;

// A line's room for counters, for each of its pixels: with the index a
// supersample seldom has more than a dozen counters that are not 0 (without
// it, every kind of shape in the scene), and only some pixels are
// supersampled. A supersample that finds no room is left to the ordered
// pass.
constexpr size_t COUNTER_ROOM = MASK_WORDS + COUNTERS / 2;

// Writes the counters of now less those of before at codes, if they fit in
// the room; how many it wrote, or 0.
size_t Pack_Counters(long *codes, size_t room, const Statistics &now, const Statistics &before)
{
    long c[COUNTERS], b[COUNTERS];
    std::memcpy(c, &now, sizeof c);
    std::memcpy(b, &before, sizeof b);
    std::uint64_t masks[MASK_WORDS] = {};
    size_t n = MASK_WORDS;
    for (size_t i = 0; i < COUNTERS; i++) {
        c[i] -= b[i];
        masks[i / 64] |= std::uint64_t(c[i] != 0) << (i % 64);
        n += c[i] != 0;
    }
    if (n > room)
        return 0;
    for (size_t w = 0; w < MASK_WORDS; w++)
        codes[w] = long(masks[w]);
    for (size_t i = 0, k = MASK_WORDS; i < COUNTERS; i++)
        if (c[i] != 0)
            codes[k++] = c[i];
    return n;
}

// Adds the counters packed at codes to into, times sign (1 or -1).
void Add_Packed_Counters(Statistics &into, const long *codes, long sign)
{
    long c[COUNTERS];
    std::memcpy(c, &into, sizeof c);
    const long *value = codes + MASK_WORDS;
    for (size_t w = 0; w < MASK_WORDS; w++)
        for (std::uint64_t mask = std::uint64_t(codes[w]); mask != 0; mask &= mask - 1)
            c[w * 64 + size_t(std::countr_zero(mask))] += sign * *value++;
    std::memcpy(&into, c, sizeof c);
}

// Counts the rays of a piece of work apart from the thread's counters, into
// where, and puts the thread's counters back, also when the work fails.
class Counted_Apart {
  public:
    explicit Counted_Apart(Statistics &where) : Where(where), Kept(This_Thread.Stats)
    {
        This_Thread.Stats = Statistics{};
    }
    ~Counted_Apart()
    {
        Where = This_Thread.Stats;
        This_Thread.Stats = Kept;
    }
    Counted_Apart(const Counted_Apart &) = delete;
    Counted_Apart &operator=(const Counted_Apart &) = delete;

  private:
    Statistics &Where;
    const Statistics Kept;
};

constexpr size_t SLOTS_PER_THREAD = 16;

// Lines in flight. A thread that the system puts aside for a while holds
// up the ordered pass at its line; the others go on with later lines as far
// as the slots reach, so there are many, as memory allows.
size_t Slot_Count(int threads, int width, bool antialias)
{
    constexpr size_t BUDGET = size_t(64) << 20;
    // With the colours before clipping, each line is kept twice. With
    // anti-aliasing, reckoned with a quarter of the pixels supersampled.
    const size_t colours = Keep_Unclipped ? 2 : 1;
    size_t per_slot =
        size_t(width > 0 ? width : 1) *
        (colours * sizeof(Colour) +
         (antialias ? sizeof(std::uint32_t) + (sizeof(Ahead_Sample) + (MASK_WORDS + 12) * sizeof(long)) / 4 : 0));
    size_t least = size_t(2 * threads + 4), most = size_t(SLOTS_PER_THREAD * threads + 16);
    size_t fits = BUDGET / per_slot;
    return fits < least ? least : fits > most ? most : fits;
}

// The memory of all the slots, in one block: the slots are many, and most
// of each is seldom written (room for the most a line can need, so that
// nothing is allocated while rendering), so it is asked for once, and only
// what is written takes memory.
class Slot_Memory {
  public:
    Slot_Memory(std::vector<Line_Slot> &slots, int width, bool antialias)
    {
        const size_t w = width > 0 ? size_t(width) : 0;
        const size_t colours = Keep_Unclipped ? 2 : 1;
        auto rounded = [](size_t bytes) { return (bytes + 63) / 64 * 64; };
        const size_t primary = rounded(colours * w * sizeof(Colour)),
                     guessed_at = antialias ? rounded(w * sizeof(std::uint32_t)) : 0,
                     ahead = antialias ? rounded(w * sizeof(Ahead_Sample)) : 0,
                     ahead_unclipped = antialias && Keep_Unclipped ? rounded(w * sizeof(Colour)) : 0,
                     counters = antialias ? rounded(w * COUNTER_ROOM * sizeof(long)) : 0;
        const size_t stride = primary + guessed_at + ahead + ahead_unclipped + counters;
        Block = std::make_unique_for_overwrite<unsigned char[]>(stride * slots.size() + 64);
        unsigned char *at = Block.get() + (64 - reinterpret_cast<std::uintptr_t>(Block.get()) % 64) % 64;
        for (Line_Slot &s : slots) {
            s.Primary = reinterpret_cast<Colour *>(at);
            if (Keep_Unclipped)
                s.Primary_Unclipped = s.Primary + w;
            if (antialias) {
                s.Guessed_At = reinterpret_cast<std::uint32_t *>(at + primary);
                s.Ahead = reinterpret_cast<Ahead_Sample *>(at + primary + guessed_at);
                if (Keep_Unclipped)
                    s.Ahead_Unclipped = reinterpret_cast<Colour *>(at + primary + guessed_at + ahead);
                s.Counters = reinterpret_cast<long *>(at + primary + guessed_at + ahead + ahead_unclipped);
                s.Counter_Room = w * COUNTER_ROOM;
            }
            at += stride;
        }
    }

  private:
    std::unique_ptr<unsigned char[]> Block;
};

// The primary directions of the line a thread traces, worked out together
// as the one-thread loop does: each thread of a render aims its lines with
// its own, made when the thread starts on the render.
thread_local Primary_Line *Line_Aims = nullptr;

struct Aiming_Lines {
    Primary_Line *Before;
    explicit Aiming_Lines(Primary_Line &line) : Before(Line_Aims) { Line_Aims = &line; }
    ~Aiming_Lines() { Line_Aims = Before; }
    Aiming_Lines(const Aiming_Lines &) = delete;
    Aiming_Lines &operator=(const Aiming_Lines &) = delete;
};

class Parallel_Render final : public Supersample_Source {
  public:
    Parallel_Render(int threads, int first, bool pixel_streams, size_t candidates, Line_Order *order)
        : Threads(threads), First(first), Last(Last_Line), Width(Frame.Screen_Width), Height(Frame.Screen_Height),
          Antialias(Option(ANTIALIAS)), Pixel_Streams(pixel_streams), Candidates(candidates),
          Order(order), Slots(Slot_Count(threads, Width, Antialias))
    {
        try {
            Memory.emplace(Slots, Width, Antialias);
            Ordered_Aims.Make_Room(Width);
            Slot_Index.assign(size_t(Last > First ? Last - First : 0), -1);
            // Taken from the end: the slot freed last is used first, so
            // that the lines in flight stay in as little memory (and cache)
            // as they need.
            for (int k = int(Slots.size()) - 1; k >= 0; k--)
                Free_Slots.push_back(k);
        } catch (const std::bad_alloc &) {
            Error_Print("Cannot allocate memory for line buffers\n");
            Fatal(1, true);
        }
        Next_Trace = First;
        Ordered_Next = First;
    }

    ~Parallel_Render() { Stop_And_Join(); }

    // The calling thread puts the lines in order and, while the next one is
    // not ready, does the render threads' work too.
    void Run()
    {
        Aiming_Lines aims(Ordered_Aims);
        Antialias_Source = this;
        struct Source_Reset {
            ~Source_Reset() { Antialias_Source = nullptr; }
        } reset;
        // As many as the system gives: this thread does all the work if
        // need be.
        for (int i = 0; i < Threads - 1; i++) {
            try {
                Workers.emplace_back([this] { Worker(); });
            } catch (const std::system_error &) {
                break;
            }
        }

        // However the pass ends, what it took is counted.
        struct Close_Lines {
            Parallel_Render &Render;
            ~Close_Lines() { Render.Close_Open_Lines(); }
        } close{*this};
        std::unique_lock<std::mutex> lock(Mutex);
        for (int y = First; y < Last;) {
            if (Error) {
                lock.unlock();
                Stop_And_Join();
                Finish_In_Order(y);
                return;
            }
            if (Line_Ready_For_Order(y)) {
                lock.unlock();
                Order_Line(y);
                lock.lock();
                Ordered_Next = ++y;
                Release_Ordered_Slot();
                Wake_Worker();
                continue;
            }
            Task t = Take_Task();
            if (t.What != Task::NONE) {
                Wake_Worker();
                lock.unlock();
                bool done = Do_Task_Ahead(t);
                Poll_Early_Exit();
                lock.lock();
                if (done)
                    Complete_Task(t);
                continue;
            }
            Wait_For_Line(lock, y);
        }
        lock.unlock();
        Stop_And_Join();
    }

    // The ordered pass asks for the supersample of pixel (x, y) of the line
    // it is on or of the line above: both are traced and sampled ahead.
    void Get(Colour &result, int x, int y, Colour *unclipped) override
    {
        Line_Slot *held = Slot_Holding(y);
        if (held != nullptr && held->Samples == Line_Slot::DONE) {
            Line_Slot &s = *held;
            const std::uint32_t at = s.Guessed_At[size_t(x)];
            Ahead_Sample *a = at != 0 ? &s.Ahead[at - 1] : Refined_At(s, x);
            if (a != nullptr) {
                Print_Messages(at != 0 ? s.Sample_Messages : s.Refine_Messages, x);
                result = a->Result;
                if (unclipped != nullptr)
                    *unclipped = s.Ahead_Unclipped[size_t(a - s.Ahead)];
                if (s.Open)
                    a->Used = true;
                else
                    Add_Packed_Counters(This_Thread.Stats, &s.Counters[a->Counters], 1);
                return;
            }
        }
        Seed(x, y, 1);
        Supersample(result, x, y, Width, Height, unclipped);
    }

  private:
    // The slot of a line that has one.
    Line_Slot &Slot_Of(int y) { return Slots[size_t(Slot_Index[size_t(y - First)])]; }

    Line_Slot *Slot_Holding(int y)
    {
        const int k = y >= First && y < Last ? Slot_Index[size_t(y - First)] : -1;
        return k >= 0 ? &Slots[size_t(k)] : nullptr;
    }

    bool Traced_Line(int y)
    {
        const Line_Slot *s = Slot_Holding(y);
        return s != nullptr && s->Traced;
    }

    void Take_Slot(int y)
    {
        const int k = Free_Slots.back();
        Free_Slots.pop_back();
        Slot_Index[size_t(y - First)] = k;
        Line_Slot &s = Slots[size_t(k)];
        s.Line = y;
        s.Traced = false;
        s.Samples = Line_Slot::NOT_STARTED;
    }

    // A line's slot is free again once the ordered pass is done with it: at
    // the end of its own line, or with anti-aliasing, of the line after,
    // which may supersample its pixels.
    void Release_Ordered_Slot()
    {
        const int y = Ordered_Next - (Antialias ? 2 : 1);
        if (Line_Slot *s = Slot_Holding(y)) {
            s->Line = INT_MIN;
            Free_Slots.push_back(Slot_Index[size_t(y - First)]);
            Slot_Index[size_t(y - First)] = -1;
        }
    }

    // A line can be sampled ahead once it and its neighbours are traced.
    bool Sample_Ready(int y)
    {
        Line_Slot &s = Slot_Of(y);
        return s.Line == y && s.Traced && s.Samples == Line_Slot::NOT_STARTED && (y == First || Traced_Line(y - 1)) &&
               (y + 1 >= Last || Traced_Line(y + 1));
    }

    // The second look at line y's supersamples needs the first guesses of
    // the line and of the line above.
    bool Refine_Ready(int y)
    {
        Line_Slot &s = Slot_Of(y);
        return s.Line == y && s.Samples == Line_Slot::GUESSED &&
               (!Has_Line_Above(y) || Slot_Of(y - 1).Samples >= Line_Slot::GUESSED);
    }

    bool Has_Line_Above(int y) { return y > First && !Extra_Line(y); }

    bool Work_Left()
    {
        if (Next_Trace < Last)
            return true;
        if (Antialias)
            for (int y = Ordered_Next; y < Last; y++)
                if (const Line_Slot *s = Slot_Holding(y);
                    s != nullptr && (s->Samples == Line_Slot::NOT_STARTED || s->Samples == Line_Slot::GUESSED))
                    return true;
        return false;
    }

    // The next task, or none (marked taken). Sampling first: the ordered
    // pass waits for the oldest lines.
    Task Take_Task()
    {
        if (Antialias)
            for (int y = Ordered_Next; y < Next_Trace; y++) {
                if (Refine_Ready(y)) {
                    Slot_Of(y).Samples = Line_Slot::REFINING;
                    return {Task::REFINE, y};
                }
                if (Sample_Ready(y)) {
                    Slot_Of(y).Samples = Line_Slot::RUNNING;
                    return {Task::SAMPLE, y};
                }
            }
        if (Next_Trace < Last && !Free_Slots.empty()) {
            int y = Next_Trace++;
            Progress_Line_Begun(y);
            Take_Slot(y);
            return {Task::TRACE, y};
        }
        return {Task::NONE, 0};
    }

    bool Task_Available()
    {
        if (Antialias)
            for (int y = Ordered_Next; y < Next_Trace; y++)
                if (Refine_Ready(y) || Sample_Ready(y))
                    return true;
        return Next_Trace < Last && !Free_Slots.empty();
    }

    // Waking a thread is dear (on a virtual machine above all), so idle
    // threads are woken one at a time, and only when there is work for
    // them: each one that takes a task wakes the next if more is left.
    void Wake_Worker()
    {
        if (Idle_Workers > 0 && Task_Available())
            Work_Ready.notify_one();
    }

    Task Next_Task(std::unique_lock<std::mutex> &lock)
    {
        for (;;) {
            if (Stop)
                return {Task::NONE, 0};
            Task t = Take_Task();
            if (t.What != Task::NONE) {
                Wake_Worker();
                return t;
            }
            if (!Work_Left()) {
                // The others find out too and leave.
                Work_Ready.notify_all();
                return {Task::NONE, 0};
            }
            Idle_Workers++;
            Work_Ready.wait(lock);
            Idle_Workers--;
        }
    }

    // A task, ahead of the line order: what it prints is held with its
    // results. An error stops every thread, and the ordered pass then goes
    // on in order (Finish_In_Order), where the error comes again, and is
    // printed, if it is met there. True when the task is done.
    bool Do_Task_Ahead(const Task &t)
    {
        try {
            Line_Slot &s = Slot_Of(t.Line);
            Message_Log &log = t.What == Task::TRACE    ? s.Line_Messages
                               : t.What == Task::SAMPLE ? s.Sample_Messages
                                                        : s.Refine_Messages;
            log.Messages.clear();
            Holding_Messages hold(log);
            return t.What == Task::TRACE    ? Trace_Line(t.Line)
                   : t.What == Task::SAMPLE ? Sample_Line(t.Line)
                                            : Refine_Line(t.Line);
        } catch (...) {
            Stop_For_Error(std::current_exception());
            return false;
        }
    }

    // The first error of any thread is kept; every thread stops.
    void Stop_For_Error(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (!Error)
            Error = error;
        Stop = true;
        Work_Ready.notify_all();
        Line_Ready.notify_all();
    }

    // After an error ahead of the order: the one-thread loop from line y on,
    // this thread's state as at the start (the failed work may have left
    // queues and candidate room taken). Supersamples already computed are
    // still taken from the slots. A fatal error met on the way leaves from
    // here as from the one-thread loop; an error that came only from work
    // the ordered pass does not need (a supersample guessed wrongly) is not
    // met again, and the picture is finished.
    void Finish_In_Order(int y)
    {
        Close_Open_Lines();
        Set_Up_Render_Thread(Candidates);
        if (Order == nullptr) {
            Trace_Lines(y, Pixel_Streams);
            return;
        }
        Stop = false;
        for (; y < Last; y++) {
            if (Slot_Holding(y) == nullptr)
                Take_Slot(y);
            Line_Slot &s = Slot_Of(y);
            s.Samples = Line_Slot::NOT_STARTED;
            // Traced in order: what it prints is printed there and then.
            s.Line_Messages.Messages.clear();
            Trace_Line(y);
            s.Traced = true;
            Order_Line(y);
            Ordered_Next = y + 1;
            Release_Ordered_Slot();
        }
    }

    void Complete_Task(const Task &t)
    {
        if (t.What == Task::TRACE)
            Slot_Of(t.Line).Traced = true;
        else
            Slot_Of(t.Line).Samples = t.What == Task::SAMPLE ? Line_Slot::GUESSED : Line_Slot::DONE;
        // A line's work ahead ends with its supersamples, if it has any.
        if (t.What == (Antialias ? Task::REFINE : Task::TRACE))
            Progress_Line_Traced(t.Line);
        if (Waiting_For == t.Line)
            Line_Ready.notify_one();
    }

    void Worker()
    {
        // What the thread meets outside its tasks (its own memory failing to
        // come) the ordered pass never meets: nobody prints it.
        Message_Log unused;
        Holding_Messages hold(unused);
        try {
            Primary_Line line;
            line.Make_Room(Width);
            Aiming_Lines aims(line);
            // Its memory too may fail to come: that ends the render as any
            // error in a render thread does.
            Set_Up_Render_Thread(Candidates);
            std::unique_lock<std::mutex> lock(Mutex);
            for (Task t = Next_Task(lock); t.What != Task::NONE; t = Next_Task(lock)) {
                lock.unlock();
                bool finished = Do_Task_Ahead(t);
                lock.lock();
                if (!finished)
                    break;
                Complete_Task(t);
            }
        } catch (...) {
            Stop_For_Error(std::current_exception());
        }
    }

    void Seed(int x, int y, int kind)
    {
        if (Pixel_Streams)
            tavix_srand(Pixel_Seed(x, y, kind));
    }

    bool Trace_Line(int y)
    {
        Line_Slot &s = Slot_Of(y);
        Counted_Apart counters(s.Line_Stats);
        Line_Aims->Aim(Width, Height, y);
        for (int x = 0; x < Width; x++) {
            if (Stop.load(std::memory_order_relaxed))
                return false;
            This_Thread.Stats.Number_Of_Pixels++;
            s.Line_Messages.Pixel = x;
            Seed(x, y, 0);
            Colour colour;
            Line_Aims->Trace(colour, x, Keep_Unclipped ? &s.Primary_Unclipped[size_t(x)] : nullptr);
            s.Primary[size_t(x)] = colour;
        }
        return true;
    }

    // Supersamples the pixels of line y that differ from a neighbour by the
    // threshold in their first colours, or from the supersample of the
    // pixel to their left. The ordered pass compares colours as they are
    // after earlier supersampling, so this is a guess (Refine_Line looks
    // again): what it misses is supersampled in the ordered pass, what it
    // adds is not used.
    bool Sample_Line(int y)
    {
        Line_Slot &s = Slot_Of(y);
        const Colour *above = Has_Line_Above(y) ? Slot_Of(y - 1).Primary : nullptr;
        const Colour *below = y + 1 < Last ? Slot_Of(y + 1).Primary : nullptr;
        const Colour *line = s.Primary;
        const double threshold = Frame.Antialias_Threshold;
        s.Guessed = 0;
        s.Refined = 0;
        s.Counters_Used = 0;
        Counted_Apart counters(s.Samples_Stats);
        for (int x = 0; x < Width; x++) {
            if (Stop.load(std::memory_order_relaxed))
                return false;
            s.Guessed_At[size_t(x)] = 0;
            bool differs = (x > 0 && Colour_Distance(line[x - 1], line[x]) >= threshold) ||
                           (x + 1 < Width && Colour_Distance(line[x], line[x + 1]) >= threshold) ||
                           (above != nullptr && Colour_Distance(above[x], line[x]) >= threshold) ||
                           (below != nullptr && Colour_Distance(line[x], below[x]) >= threshold) ||
                           (x > 0 && s.Guessed_At[size_t(x) - 1] != 0 &&
                            Colour_Distance(s.Ahead[s.Guessed - 1].Result, line[x]) >= threshold);
            if (differs && Sample_Ahead(s, s.Guessed, s.Sample_Messages, x, y))
                s.Guessed_At[size_t(x)] = std::uint32_t(++s.Guessed);
        }
        return true;
    }

    // The supersample of pixel x goes to s.Ahead[at], with its own counters
    // kept apart: they count only if the ordered pass uses it (the task
    // counts those of all its samples apart). False when its counters find
    // no room: it is not kept, and not counted.
    bool Sample_Ahead(Line_Slot &s, size_t at, Message_Log &log, int x, int y)
    {
        Ahead_Sample &a = s.Ahead[at];
        a.X = x;
        a.Used = false;
        const Statistics before = This_Thread.Stats;
        log.Pixel = x;
        Seed(x, y, 1);
        Supersample(a.Result, x, y, Width, Height, Keep_Unclipped ? &s.Ahead_Unclipped[at] : nullptr);
        a.Counters = std::uint32_t(s.Counters_Used);
        const size_t packed = Pack_Counters(&s.Counters[s.Counters_Used], s.Counter_Room - s.Counters_Used,
                                            This_Thread.Stats, before);
        s.Counters_Used += packed;
        if (packed == 0)
            This_Thread.Stats = before;
        return packed != 0;
    }

    static void Print_Messages(const Message_Log &log, int x)
    {
        if (!log.Messages.empty())
            log.Print(x);
    }

    // Where the line's k-th supersample of its second look goes.
    size_t Refined_Place(size_t k) const { return size_t(Width) - 1 - k; }

    // The supersample of pixel x made by the line's second look, if any.
    Ahead_Sample *Refined_At(Line_Slot &s, int x) const
    {
        size_t low = 0, high = s.Refined;
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (s.Ahead[Refined_Place(middle)].X < x)
                low = middle + 1;
            else
                high = middle;
        }
        return low < s.Refined && s.Ahead[Refined_Place(low)].X == x ? &s.Ahead[Refined_Place(low)] : nullptr;
    }

    // The ordered pass compares a pixel's first colour with its left
    // neighbour's and the upper neighbour's colours as they are then, which
    // are supersampled where anti-aliasing got to them first. The first
    // guess saw the left neighbours' samples; this looks at those of the
    // line above (as the first guesses found them) and follows on to the
    // right from what it adds.
    bool Refine_Line(int y)
    {
        Line_Slot &s = Slot_Of(y);
        const Line_Slot *above = Has_Line_Above(y) ? &Slot_Of(y - 1) : nullptr;
        s.Refined = 0;
        Statistics refined;
        {
            Counted_Apart counters(refined);
            if (!Refine_Pixels(s, above, y))
                return false;
        }
        Add_Statistics(s.Samples_Stats, refined);
        return true;
    }

    bool Refine_Pixels(Line_Slot &s, const Line_Slot *above, int y)
    {
        const Colour *line = s.Primary;
        const double threshold = Frame.Antialias_Threshold;
        for (int x = 0; x < Width; x++) {
            if (Stop.load(std::memory_order_relaxed))
                return false;
            const size_t i = size_t(x);
            if (s.Guessed_At[i] != 0)
                continue;
            // The left neighbour's supersample, from either look.
            const Ahead_Sample *last = s.Refined > 0 ? &s.Ahead[Refined_Place(s.Refined - 1)] : nullptr;
            const Ahead_Sample *left = x == 0                       ? nullptr
                                       : s.Guessed_At[i - 1] != 0   ? &s.Ahead[s.Guessed_At[i - 1] - 1]
                                       : last && last->X == x - 1   ? last
                                                                    : nullptr;
            const std::uint32_t up = above != nullptr ? above->Guessed_At[i] : 0;
            bool differs = (up != 0 && Colour_Distance(above->Ahead[up - 1].Result, line[x]) >= threshold) ||
                           (left != nullptr && Colour_Distance(left->Result, line[x]) >= threshold);
            if (differs && Sample_Ahead(s, Refined_Place(s.Refined), s.Refine_Messages, x, y))
                s.Refined++;
        }
        return true;
    }

    bool Line_Ready_For_Order(int y)
    {
        return Traced_Line(y) && (!Antialias || Slot_Of(y).Samples == Line_Slot::DONE);
    }

    // Until line y is ready, an error is reported, or (with early exit) a
    // while has passed; the caller looks again.
    void Wait_For_Line(std::unique_lock<std::mutex> &lock, int y)
    {
        Waiting_For = y;
        if (Option(EXITENABLE)) {
            Line_Ready.wait_for(lock, std::chrono::milliseconds(10));
            Waiting_For = INT_MIN;
            lock.unlock();
            Poll_Early_Exit();
            lock.lock();
        } else {
            Line_Ready.wait(lock);
            Waiting_For = INT_MIN;
        }
    }

    void Poll_Early_Exit()
    {
        if (Option(EXITENABLE) && Early_Exit_Key())
            Render.Stop_Flag = 1;
        if (Render.Stop_Flag) {
            Stop_And_Join();
            Fatal(0, true);
        }
    }

    // The one-thread loop's steps for line y, with the colours traced ahead.
    void Order_Line(int y)
    {
        Line_Slot &s = Slot_Of(y);
        const Colour *line = s.Primary;
        Open_Line(s);
        if (Order != nullptr) {
            Add_Statistics(This_Thread.Stats, s.Line_Stats);
            Poll_Early_Exit();
            s.Line_Messages.Print_All();
            Order->Order(y, line);
            Close_Line_Above(y);
            return;
        }
        // The progress report counts the rays of the lines before.
        Report_Line_Start(y);
        const bool shown = !Extra_Line(y);
        Add_Statistics(This_Thread.Stats, s.Line_Stats);
        for (int x = 0; x < Width; x++) {
            Poll_Early_Exit();
            Print_Messages(s.Line_Messages, x);
            Colour colour = line[x];
            Render.Current_Line[size_t(x)] = colour;
            if (Keep_Unclipped)
                Render.Current_Unclipped[size_t(x)] = Slot_Of(y).Primary_Unclipped[size_t(x)];
            if (Antialias)
                Antialias_Pixel(x, y, colour);
            if (shown && Option(DISPLAY))
                Plot_Pixel(x, y, colour);
        }
        Close_Line_Above(y);
        Finish_Line(y);
    }

    // Only a line whose supersamples were all computed ahead is opened; the
    // ordered pass takes them while it is on the line and on the one below.
    void Open_Line(Line_Slot &s)
    {
        if (!Antialias || s.Samples != Line_Slot::DONE)
            return;
        s.Open = true;
    }

    void Close_Line_Above(int y)
    {
        if (Line_Slot *s = Slot_Holding(y - 1))
            Close_Line(*s);
    }

    void Close_Line(Line_Slot &s)
    {
        if (!s.Open)
            return;
        s.Open = false;
        Add_Statistics(This_Thread.Stats, s.Samples_Stats);
        auto uncount = [&](const Ahead_Sample &a) {
            if (!a.Used)
                Add_Packed_Counters(This_Thread.Stats, &s.Counters[a.Counters], -1);
        };
        for (size_t k = 0; k < s.Guessed; k++)
            uncount(s.Ahead[k]);
        for (size_t k = 0; k < s.Refined; k++)
            uncount(s.Ahead[Refined_Place(k)]);
    }

    void Close_Open_Lines()
    {
        for (Line_Slot &s : Slots)
            Close_Line(s);
    }

    void Stop_And_Join()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stop = true;
        }
        Work_Ready.notify_all();
        for (std::thread &t : Workers)
            if (t.joinable())
                t.join();
        Workers.clear();
    }

    const int Threads, First, Last, Width, Height;
    const bool Antialias, Pixel_Streams;
    const size_t Candidates;
    Line_Order *const Order;
    std::vector<Line_Slot> Slots;
    std::optional<Slot_Memory> Memory;
    // Guarded by Mutex: each line's slot (-1 for none), and the free slots.
    std::vector<int> Slot_Index, Free_Slots;
    std::vector<std::thread> Workers;
    Primary_Line Ordered_Aims; // the ordered pass's (Line_Aims)

    std::mutex Mutex;
    std::condition_variable Work_Ready, Line_Ready;
    // Guarded by Mutex (Stop is also read without it, to stop promptly).
    int Next_Trace, Ordered_Next;
    int Idle_Workers = 0;
    // The line the ordered pass waits for (INT_MIN while it does not).
    int Waiting_For = INT_MIN;
    std::atomic<bool> Stop{false};
    std::exception_ptr Error;
};

} // namespace

void Render_Lines_In_Parallel(int threads, int first, bool pixel_streams, size_t candidates,
                              Line_Order *order)
{
    Parallel_Render render(threads, first, pixel_streams, candidates, order);
    render.Run();
}

unsigned Pixel_Seed(int x, int y, int kind)
{
    // A 64-bit mix of the position, so that neighbouring pixels get
    // unrelated streams.
    return unsigned(Mix_Bits((std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y)) ^
                             (std::uint64_t(kind + 1) * 0x9E3779B97F4A7C15u)) >>
                    32);
}

#include "render/line_costs.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/globals.h"
#include "render/camera.h"
#include "render/render.h"
#include "scene/colour.h"
#include "scene/random.h"

namespace {

// The trace costs at most this share of the picture's primary rays, and at
// most this long: enough to tell a sky from a floor, not to slow the run.
// It measures time, not rays or tests: the cost of a ray differs too much
// from shape to shape and texture to texture.
constexpr double SHARE_OF_PIXELS = 0.005;
constexpr int MOST_LINES = 64, MOST_PIXELS_A_LINE = 32, FEWEST_PIXELS = 64;
constexpr double MOST_SECONDS = 1.0;

// The sampled lines in an order that covers the whole band coarsely first
// (the middle, then the quarters, the eighths, ...), so that a trace cut
// short by its time still sees every part of the picture.
std::vector<int> Sample_Order(int count)
{
    std::vector<int> order;
    for (int step = 1; int(order.size()) < count; step *= 2)
        for (int k = 1; k < 2 * step; k += 2)
            if (int i = (k * count) / (2 * step); std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
    order.resize(std::min<std::size_t>(order.size(), std::size_t(count)));
    return order;
}

} // namespace

std::vector<double> Line_Costs_From_Samples(int first, int last, const std::vector<int> &sampled,
                                            const std::vector<double> &cost)
{
    std::vector<double> costs;
    if (last <= first || sampled.empty())
        return costs;
    std::vector<std::size_t> by_line(sampled.size());
    std::iota(by_line.begin(), by_line.end(), 0);
    std::sort(by_line.begin(), by_line.end(), [&](std::size_t a, std::size_t b) { return sampled[a] < sampled[b]; });
    costs.resize(std::size_t(last - first));
    std::size_t next = 0;
    for (int y = first; y < last; y++) {
        // The nearest sampled line; ties go to the one above.
        while (next + 1 < by_line.size() &&
               std::abs(sampled[by_line[next + 1]] - y) < std::abs(sampled[by_line[next]] - y))
            next++;
        costs[std::size_t(y - first)] = cost[by_line[next]];
    }
    const double mean = std::accumulate(costs.begin(), costs.end(), 0.0) / double(costs.size());
    if (!(mean > 0))
        return {};
    // A line of sky costs almost nothing next to a line of mirror floor,
    // and that is what the estimate needs to know: the floor under the
    // smallest cost is a thousandth of the mean.
    for (double &c : costs)
        c = (c + 0.001 * mean) / (1.001 * mean);
    return costs;
}

std::vector<double> Sample_Line_Costs(int first, int last, size_t candidates)
{
    const int width = Frame.Screen_Width, height = Frame.Screen_Height;
    const bool antialias = (Options & ANTIALIAS) != 0;
    // With anti-aliasing a pixel is traced with its right and lower
    // neighbours: where they differ by the threshold, the render takes nine
    // samples more.
    const int traces = antialias ? 3 : 1;
    const long pixels = long(std::max(width, 0)) * std::max(last - first, 0);
    const long budget = long(double(pixels) * SHARE_OF_PIXELS) / traces;
    // Debug traces would be held for every ray.
    if (budget < FEWEST_PIXELS || (Options & DEBUGGING))
        return {};
    const int lines = std::min({MOST_LINES, last - first, int(budget / 4)});
    const int across = int(std::clamp<long>(budget / lines, 1, std::min(MOST_PIXELS_A_LINE, width)));

    const Statistics counted = This_Thread.Stats;
    const unsigned random_state = tavix_rand_state();
    const std::uint64_t sample_seed = This_Thread.Current_Sample_Seed;
    std::vector<int> sampled;
    std::vector<double> seconds;
    bool failed = false;
    {
        // What the trace prints is held, as a render thread holds what it
        // prints ahead of the line order, and dropped.
        Message_Log dropped;
        Holding_Messages hold(dropped);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto trace = [&](Colour &colour, int x, int y) {
            const auto before = Clock::now();
            Trace_Primary_Sample(colour, width, height, x, y, {x, y, 0});
            return std::chrono::duration<double>(Clock::now() - before).count();
        };
        for (int i : Sample_Order(lines)) {
            const int y = first + int((i + 0.5) * (last - first) / lines);
            double line = 0;
            try {
                for (int k = 0; k < across; k++) {
                    const int x = int((k + 0.5) * width / across);
                    Colour colour, right, below;
                    double pixel = trace(colour, x, y);
                    if (antialias) {
                        trace(right, x + 1, y);
                        trace(below, x, y + 1);
                        const double threshold = Frame.Antialias_Threshold;
                        if (Colour_Distance(colour, right) >= threshold || Colour_Distance(colour, below) >= threshold)
                            pixel *= 10;
                    }
                    line += pixel;
                }
            } catch (const Fatal_Error &) {
                failed = true;
                break;
            }
            sampled.push_back(y);
            seconds.push_back(line / across);
            if (std::chrono::duration<double>(Clock::now() - start).count() > MOST_SECONDS)
                break;
        }
    }
    This_Thread.Stats = counted;
    tavix_srand(random_state);
    This_Thread.Current_Sample_Seed = sample_seed;
    This_Thread.Trace_Level = 0;
    if (failed) {
        // What the broken trace held (queues, candidate room) goes back: the
        // thread starts afresh, as after an error met ahead of the order.
        Set_Up_Render_Thread(candidates);
        return {};
    }
    return Line_Costs_From_Samples(first, last, sampled, seconds);
}

// The mesh's index: a hierarchy of boxes over its triangles, built with
// the surface area heuristic over binned centres, laid out depth first.
// Its build boxes are the object index's (the corners are floats already,
// so they hold them exactly); its nodes are smaller than the object
// index's, one box each.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "index/bvh.h"
#include "shapes/mesh.h"
#include "shapes/triangle.h"

namespace {

// A leaf holds at most this many triangles (unless they cannot be told
// apart by their centres at all), and at most this deep the tree is built
// by the heuristic; below, runs are halved.
constexpr uint32_t MAX_LEAF = 4;
constexpr int HEURISTIC_DEPTH = 48;
constexpr int BINS = 16;
// The cost of a box test against a triangle test.
constexpr double TRAVERSAL_COST = 1.0;
constexpr double TRIANGLE_COST = 2.0;

class Builder {
  public:
    Builder(Mesh_Data &data, std::vector<uint32_t> &order, std::vector<Bvh_Box> &boxes, std::vector<float> &centres)
        : Data(data), Order(order), Boxes(boxes), Centres(centres)
    {
    }

    // The node over Order[begin, end), made at the end of Data.Nodes.
    uint32_t Build(uint32_t begin, uint32_t end, int depth)
    {
        uint32_t index = uint32_t(Data.Nodes.size());
        Data.Nodes.emplace_back();
        Bvh_Box box = Bvh_Empty_Box(), centres = Bvh_Empty_Box();
        for (uint32_t i = begin; i < end; i++) {
            Bvh_Grow(box, Boxes[Order[i]]);
            Bvh_Grow(centres, &Centres[3 * size_t(Order[i])]);
        }
        Mesh_Node &node = Data.Nodes[index];
        std::memcpy(node.Lower, box.B[0], sizeof node.Lower);
        std::memcpy(node.Upper, box.B[1], sizeof node.Upper);

        uint32_t count = end - begin;
        uint32_t middle = count <= MAX_LEAF ? begin : Split(begin, end, depth, box, centres);
        if (middle == begin) {
            Data.Nodes[index].First = begin;
            Data.Nodes[index].Count = count;
            return index;
        }
        Build(begin, middle, depth + 1);
        uint32_t second = Build(middle, end, depth + 1);
        Data.Nodes[index].First = second;
        Data.Nodes[index].Count = 0;
        return index;
    }

  private:
    Mesh_Data &Data;
    std::vector<uint32_t> &Order;
    const std::vector<Bvh_Box> &Boxes;
    const std::vector<float> &Centres;

    float Centre(uint32_t i, int axis) const { return Centres[3 * size_t(Order[i]) + size_t(axis)]; }

    // Where the run splits (its first half ends), or begin for a leaf.
    uint32_t Split(uint32_t begin, uint32_t end, int depth, const Bvh_Box &box, const Bvh_Box &centres)
    {
        int axis = 0;
        for (int a = 1; a < 3; a++)
            if (centres.B[1][a] - centres.B[0][a] > centres.B[1][axis] - centres.B[0][axis])
                axis = a;
        double low = centres.B[0][axis], width = double(centres.B[1][axis]) - low;
        if (!(width > 0.0) || depth >= HEURISTIC_DEPTH)
            return Halve(begin, end, axis);

        struct Bin {
            Bvh_Box Box = Bvh_Empty_Box();
            uint32_t Count = 0;
        } bins[BINS];
        auto bin_of = [&](uint32_t i) {
            int b = int((Centre(i, axis) - low) / width * BINS);
            return std::clamp(b, 0, BINS - 1);
        };
        for (uint32_t i = begin; i < end; i++) {
            Bin &b = bins[bin_of(i)];
            Bvh_Grow(b.Box, Boxes[Order[i]]);
            b.Count++;
        }
        // The cost of each cut between bins, swept from both sides.
        double right_cost[BINS];
        Bvh_Box sweep = Bvh_Empty_Box();
        uint32_t count = 0;
        for (int b = BINS - 1; b > 0; b--) {
            Bvh_Grow(sweep, bins[b].Box);
            count += bins[b].Count;
            right_cost[b] = count == 0 ? 0.0 : Bvh_Area(sweep) * count;
        }
        sweep = Bvh_Empty_Box();
        count = 0;
        int best = -1;
        double best_cost = HUGE_VAL;
        for (int b = 0; b < BINS - 1; b++) {
            Bvh_Grow(sweep, bins[b].Box);
            count += bins[b].Count;
            double cost = (count == 0 ? 0.0 : Bvh_Area(sweep) * count) + right_cost[b + 1];
            if (count > 0 && count < end - begin && cost < best_cost) {
                best_cost = cost;
                best = b;
            }
        }
        double area = Bvh_Area(box);
        uint32_t n = end - begin;
        if (best < 0)
            return Halve(begin, end, axis);
        // A small run stays a leaf when no cut pays for its box tests.
        if (n <= 2 * MAX_LEAF && area > 0.0 &&
            TRAVERSAL_COST + TRIANGLE_COST * best_cost / area >= TRIANGLE_COST * n)
            return begin;
        uint32_t *first = Order.data() + begin;
        uint32_t *cut = std::partition(first, Order.data() + end, [&](uint32_t id) {
            int b = int((Centres[3 * size_t(id) + size_t(axis)] - low) / width * BINS);
            return std::clamp(b, 0, BINS - 1) <= best;
        });
        return begin + uint32_t(cut - first);
    }

    // The run cut in two by the centres' order along the axis.
    uint32_t Halve(uint32_t begin, uint32_t end, int axis)
    {
        uint32_t middle = begin + (end - begin) / 2;
        std::nth_element(Order.data() + begin, Order.data() + middle, Order.data() + end,
                         [&](uint32_t a, uint32_t b) {
                             return Centres[3 * size_t(a) + size_t(axis)] < Centres[3 * size_t(b) + size_t(axis)];
                         });
        return middle;
    }
};

// The triangle as a TRIANGLE with these corners is made: false where it
// would be degenerate.
bool Spans_Area(const float *a, const float *b, const float *c)
{
    Triangle t{};
    t.Type = TRIANGLE_TYPE;
    t.P1 = {a[0], a[1], a[2]};
    t.P2 = {b[0], b[1], b[2]};
    t.P3 = {c[0], c[1], c[2]};
    for (const float *p : {a, b, c})
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(p[k]))
                return false;
    return Compute_Triangle(&t);
}

} // namespace

void Build_Mesh_Index(Mesh_Data &data)
{
    const float *points = data.Points.data();
    size_t triangles = data.Corners.size() / 3;
    std::vector<uint32_t> order;
    order.reserve(triangles);
    for (size_t t = 0; t < triangles; t++) {
        const uint32_t *c = &data.Corners[3 * t];
        if (Spans_Area(points + 3 * size_t(c[0]), points + 3 * size_t(c[1]), points + 3 * size_t(c[2])))
            order.push_back(uint32_t(t));
    }
    std::vector<Bvh_Box> boxes(triangles);
    std::vector<float> centres(3 * triangles);
    for (uint32_t t : order) {
        Bvh_Box b = Bvh_Empty_Box();
        for (int k = 0; k < 3; k++)
            Bvh_Grow(b, points + 3 * size_t(data.Corners[3 * size_t(t) + size_t(k)]));
        boxes[t] = b;
        for (int a = 0; a < 3; a++)
            centres[3 * size_t(t) + size_t(a)] = float((double(b.B[0][a]) + double(b.B[1][a])) * 0.5);
    }

    data.Nodes.clear();
    data.Nodes.reserve(order.size() / 2 + 1);
    if (!order.empty()) {
        Builder builder(data, order, boxes, centres);
        builder.Build(0, uint32_t(order.size()), 0);
    }
    data.Nodes.shrink_to_fit();

    std::vector<uint32_t> corners(3 * order.size());
    for (size_t i = 0; i < order.size(); i++)
        for (int k = 0; k < 3; k++)
            corners[3 * i + size_t(k)] = data.Corners[3 * size_t(order[i]) + size_t(k)];
    data.Corners.swap(corners);
}

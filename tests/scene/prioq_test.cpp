#include <gtest/gtest.h>

#include <vector>

#include "scene/expect_fatal.h"
#include "scene/prioq.h"

namespace {

// Entries are told apart by their Shape pointer, used here as a tag.
Intersection Entry(double depth, long tag = 0)
{
    Intersection i{};
    i.Depth = depth;
    i.Shape = reinterpret_cast<Shape *>(tag);
    return i;
}

struct Drained {
    std::vector<double> Depths;
    std::vector<long> Tags;
};

Drained Drain(Priority_Queue *q)
{
    Drained d;
    for (Intersection *i = pq_get_highest(q); i != nullptr; i = pq_get_highest(q)) {
        d.Depths.push_back(i->Depth);
        d.Tags.push_back(reinterpret_cast<long>(i->Shape));
        pq_delete_highest(q);
    }
    return d;
}

class Prioq : public testing::Test {
  protected:
    void SetUp() override { pq_init(); }
    void TearDown() override { pq_init(); }
};

} // namespace

TEST_F(Prioq, NearestFirst)
{
    Priority_Queue *q = pq_new(PQ_SIZE);
    EXPECT_TRUE(pq_is_empty(q));
    EXPECT_EQ(pq_get_highest(q), nullptr);
    for (double d : {5.0, 3.0, 8.0, 1.0})
        pq_add(q, Entry(d));
    EXPECT_FALSE(pq_is_empty(q));
    EXPECT_EQ(pq_get_highest(q)->Depth, 1.0);
    EXPECT_EQ(pq_get_highest(q)->Depth, 1.0); // looking does not remove
    EXPECT_EQ(Drain(q).Depths, (std::vector<double>{1, 3, 5, 8}));
    EXPECT_TRUE(pq_is_empty(q));
    pq_delete_highest(q); // on an empty queue: stays empty
    EXPECT_TRUE(pq_is_empty(q));
    pq_add(q, Entry(2.0));
    EXPECT_EQ(Drain(q).Depths, (std::vector<double>{2}));
    pq_free(q);
}

// Equal depths come out in the order the heap rules fix: when the two
// children tie, the right one moves up.
TEST_F(Prioq, TiesFollowTheHeapRules)
{
    struct Case {
        std::vector<std::pair<double, long>> In;
        std::vector<long> Out;
    } cases[] = {
        {{{2, 1}, {2, 2}}, {1, 2}},
        {{{1, 9}, {2, 1}, {2, 2}, {3, 3}}, {9, 2, 1, 3}},
    };
    for (const Case &c : cases) {
        Priority_Queue *q = pq_new(PQ_SIZE);
        for (auto [d, tag] : c.In)
            pq_add(q, Entry(d, tag));
        EXPECT_EQ(Drain(q).Tags, c.Out);
        pq_free(q);
    }
}

// A full queue keeps 127 entries: each further one replaces the last slot.
TEST_F(Prioq, FullQueueOverwritesItsLastSlot)
{
    Priority_Queue *q = pq_new(PQ_SIZE);
    for (int d = 1; d <= 130; d++)
        pq_add(q, Entry(d));
    EXPECT_EQ(q->Current_Entry, 127);
    std::vector<double> expected;
    for (int d = 1; d <= 126; d++)
        expected.push_back(d);
    expected.push_back(130);
    EXPECT_EQ(Drain(q).Depths, expected);
    pq_free(q);
}

TEST_F(Prioq, PoolOfThirtyTwo)
{
    EXPECT_EQ(pq_new(300), nullptr); // takes nothing from the pool
    std::vector<Priority_Queue *> taken;
    for (int i = 0; i < NUMBER_OF_PRIOQS; i++)
        taken.push_back(pq_new(PQ_SIZE));
    // Raised while rendering: the output file and the display are closed.
    Expect_Fatal([] { pq_new(PQ_SIZE); }, "\nOut of prioqs", 1, true);
    pq_free(taken.back());
    EXPECT_EQ(pq_new(PQ_SIZE), taken.back()); // freed queues come back first
}

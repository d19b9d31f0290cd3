#include <gtest/gtest.h>

#include <thread>

#include "scene/random.h"

// Values worked out from state = state * 1103515245 + 12345 (mod 2^32),
// result = (state >> 16) & 32767.
TEST(Random, SequenceFromTheStartState)
{
    int first[5];
    // A fresh thread starts from state 1, whatever this thread has drawn.
    std::thread([&] {
        for (int &v : first)
            v = tavix_rand();
    }).join();
    const int expected[5] = {16838, 5758, 10113, 17515, 31051};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(first[i], expected[i]);

    tavix_srand(1);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(tavix_rand(), expected[i]);
}

TEST(Random, SeedZeroAndHandOver)
{
    tavix_srand(0);
    const int expected[5] = {0, 21468, 9988, 22117, 3498};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(tavix_rand(), expected[i]);
    unsigned state = tavix_rand_state();
    int rest[2];
    std::thread([&] {
        tavix_srand(state);
        rest[0] = tavix_rand();
        rest[1] = tavix_rand();
    }).join();
    EXPECT_EQ(rest[0], expected[3]);
    EXPECT_EQ(rest[1], expected[4]);
}

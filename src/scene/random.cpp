#include "scene/random.h"

#include <cstdint>

// One state per thread: render threads must not race on it, and each is
// handed the sequence position it is to continue from.
static thread_local std::uint32_t Random_State = 1;

int tavix_rand()
{
    Random_State = Random_State * 1103515245u + 12345u;
    return static_cast<int>((Random_State >> 16) & 32767u);
}

void tavix_srand(unsigned seed) { Random_State = seed; }

unsigned tavix_rand_state() { return Random_State; }

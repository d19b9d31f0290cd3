#include "scene/random.h"

#include <cstdint>

#include "scene/render_thread.h"

// One state per thread, in its record: render threads must not race on it,
// and each is handed the sequence position it is to continue from.

int tavix_rand()
{
    This_Thread.Random_State = This_Thread.Random_State * 1103515245u + 12345u;
    return static_cast<int>((This_Thread.Random_State >> 16) & 32767u);
}

void tavix_srand(unsigned seed) { This_Thread.Random_State = seed; }

unsigned tavix_rand_state() { return This_Thread.Random_State; }

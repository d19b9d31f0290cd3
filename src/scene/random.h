// The program's own rand/srand. Pictures depend on its exact sequence (the
// noise tables and the diffuse shading draw from it), so it never comes from
// the C library; the names keep it apart from the library's rand/srand.
#pragma once

#include "scene/render_thread.h"

// One state per thread, in its record: render threads must not race on it,
// and each is handed the sequence position it is to continue from.

// Next value, 0..32767. The state starts at 1 in every thread. Inline: the
// diffuse shading draws one at every lit point.
inline int tavix_rand()
{
    This_Thread.Random_State = This_Thread.Random_State * 1103515245u + 12345u;
    return static_cast<int>((This_Thread.Random_State >> 16) & 32767u);
}
// The state becomes the seed.
void tavix_srand(unsigned seed);
// The present state, so another thread can continue the same sequence
// (hand it over with tavix_srand).
unsigned tavix_rand_state();

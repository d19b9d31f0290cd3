/*
 * Sets and reads the calling thread's own random state.
 */
#include "scene/random.h"

#include <cstdint>

#include "scene/render_thread.h"

void tavix_srand(unsigned seed) { This_Thread.Random_State = seed; }

unsigned tavix_rand_state() { return This_Thread.Random_State; }

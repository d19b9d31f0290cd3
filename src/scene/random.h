// The program's own rand/srand. Pictures depend on its exact sequence (the
// noise tables and the diffuse shading draw from it), so it never comes from
// the C library; the names keep it apart from the library's rand/srand.
#pragma once

// Next value, 0..32767. The state starts at 1 in every thread.
int tavix_rand();
// The state becomes the seed.
void tavix_srand(unsigned seed);
// The present state, so another thread can continue the same sequence
// (hand it over with tavix_srand).
unsigned tavix_rand_state();

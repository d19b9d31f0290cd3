// How much work each line of the picture will take, guessed from a sparse
// trace made before the render begins: the progress line (+vP) weighs its
// estimate of the time left with it, since a picture's lines seldom cost
// alike (a plain sky above, a mirror floor below).
//
// The trace leaves no mark on the run: the statistics, the random stream
// and the queue pool are as they were, nothing it would print reaches the
// console, and an error it meets is left for the render to meet in order.
#pragma once

#include <cstddef>
#include <vector>

// Relative costs of lines first to last - 1 (the mean is 1), or nothing
// when the picture is too small for the trace to pay, with the debug traces
// on, or when the trace met an error. The calling thread is set up for
// rendering, with room for that many candidates of the object index.
std::vector<double> Sample_Line_Costs(int first, int last, size_t candidates);

// The arithmetic, apart from the tracing: lines first to last - 1 from the
// cost measured on some of them (sampled[i] is the line, cost[i] the mean
// time of its pixels). Each line takes the work of the nearest sampled line, and
// every line costs at least a little (it is still written and shown).
std::vector<double> Line_Costs_From_Samples(int first, int last, const std::vector<int> &sampled,
                                            const std::vector<double> &cost);

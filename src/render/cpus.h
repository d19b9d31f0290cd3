// How many CPUs this process may run on.
#pragma once

// The CPUs in the process's affinity mask: what taskset or a batch
// scheduler's allocation leaves it, not every hardware thread of the
// machine. Falls back on the hardware threads where the mask cannot be
// read; at least 1.
int Usable_CPUs();

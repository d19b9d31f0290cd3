#include "render/cpus.h"

#include <sched.h>

#include <cerrno>
#include <thread>

int Usable_CPUs()
{
    // The mask's size is not known ahead: a machine may have more CPUs than
    // the fixed cpu_set_t holds, and the call then fails with EINVAL.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (set == nullptr)
            break;
        size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : -1;
        bool too_small = count < 0 && errno == EINVAL;
        CPU_FREE(set);
        if (count > 0)
            return count;
        if (!too_small)
            break;
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? int(hardware) : 1;
}

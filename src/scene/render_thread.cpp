#include "scene/render_thread.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "scene/prioq.h"

thread_local constinit Render_Thread This_Thread;

namespace {

// The memory This_Thread's pointers lead to. It is reached only by the
// functions below, which is where the cost of its per-thread set-up (and of
// freeing it when the thread ends) is paid.
struct Thread_Memory {
    std::unique_ptr<Priority_Queue[]> Queue_Pool;
    std::unique_ptr<int[]> Candidates;
    std::vector<Patch_Hit_Table> Patch_Hit_Tables;
};
thread_local Thread_Memory Memory;

} // namespace

Priority_Queue *Thread_Queue_Pool()
{
    // Not filled: a queue's entries are read only once written, so the
    // pages of entries never used are never touched.
    if (!Memory.Queue_Pool)
        Memory.Queue_Pool.reset(new (std::nothrow) Priority_Queue[NUMBER_OF_PRIOQS]);
    return Memory.Queue_Pool.get();
}

void Make_Candidate_Room(size_t capacity)
{
    // One more than asked: room for no candidates is still room (a null
    // pointer says there is none).
    if (!Memory.Candidates || This_Thread.Candidate_Capacity != capacity)
        Memory.Candidates = std::make_unique_for_overwrite<int[]>(capacity + 1);
    This_Thread.Candidates = Memory.Candidates.get();
    This_Thread.Candidate_Top = 0;
    This_Thread.Candidate_Capacity = capacity;
}

void Make_Patch_Hit_Tables(size_t count)
{
    if (Memory.Patch_Hit_Tables.size() < count)
        Memory.Patch_Hit_Tables.resize(count);
    This_Thread.Patch_Hit_Tables = Memory.Patch_Hit_Tables.data();
    This_Thread.Patch_Hit_Table_Count = Memory.Patch_Hit_Tables.size();
}

void Add_Statistics(Statistics &into, const Statistics &from)
{
    // Every counter is a long, so the record is summed as an array of them.
    constexpr size_t counters = sizeof(Statistics) / sizeof(long);
    static_assert(counters * sizeof(long) == sizeof(Statistics));
    long a[counters], b[counters];
    std::memcpy(a, &into, sizeof a);
    std::memcpy(b, &from, sizeof b);
    for (size_t i = 0; i < counters; i++)
        a[i] += b[i];
    std::memcpy(&into, a, sizeof a);
}

#include "scene/prioq.h"

#include "driver/error.h"
#include "scene/render_thread.h"

// Each render thread owns its pool, in its record: the storage is made the
// first time the thread calls pq_init and is kept until the thread ends;
// nothing here allocates while rendering.
void pq_init()
{
    // The queues and their entries are one block, so one message covers
    // both.
    Priority_Queue *pool = Thread_Queue_Pool();
    if (pool == nullptr) {
        Error_Print("\nCannot allocate queues");
        Fatal(1, true);
    }
    Priority_Queue *&prioqs = This_Thread.prioqs;
    prioqs = nullptr;
    for (int i = 0; i < NUMBER_OF_PRIOQS; i++) {
        Priority_Queue *q = &pool[i];
        q->Next_Queue = prioqs;
        prioqs = q;
    }
}

Priority_Queue *pq_alloc()
{
    // The pool runs dry while rendering (intersections nested deeper than
    // the pool is large), after the output file is opened and the display
    // started, so the end goes through close_all like the other fatal paths
    // of that time; so does a pool that cannot be made.
    Priority_Queue *&prioqs = This_Thread.prioqs;
    if (prioqs == nullptr) {
        Error_Print("\nOut of prioqs");
        Fatal(1, true);
    }
    Priority_Queue *q = prioqs;
    prioqs = q->Next_Queue;
    q->Next_Queue = nullptr;
    return q;
}

void pq_free(Priority_Queue *queue)
{
    queue->Next_Queue = This_Thread.prioqs;
    This_Thread.prioqs = queue;
}

Priority_Queue *pq_new(int size)
{
    if (size > PQ_SIZE)
        return nullptr;
    Priority_Queue *q = pq_alloc();
    q->Queue_Size = size;
    q->Current_Entry = 0;
    return q;
}

void pq_add(Priority_Queue *queue, const Intersection &entry)
{
    // A full queue keeps Queue_Size - 1 entries: the newest one replaces the
    // entry in the last heap slot. (>= rather than == keeps a queue asked for
    // with a size below 1 inside its array.)
    queue->Current_Entry++;
    if (queue->Current_Entry >= queue->Queue_Size)
        queue->Current_Entry--;
    queue->Queue[queue->Current_Entry] = entry;
    pq_balance(queue, queue->Current_Entry);
}

Intersection *pq_get_highest(Priority_Queue *queue)
{
    if (queue->Current_Entry >= 1)
        return &queue->Queue[1];
    return nullptr;
}

bool pq_is_empty(Priority_Queue *queue) { return queue->Current_Entry == 0; }

void pq_delete_highest(Priority_Queue *queue)
{
    // Deleting from an empty queue leaves it empty.
    if (queue->Current_Entry < 1)
        return;
    queue->Queue[1] = queue->Queue[queue->Current_Entry];
    queue->Current_Entry--;
    pq_balance(queue, 1);
}

static void Exchange(Intersection &a, Intersection &b)
{
    Intersection t = a;
    a = b;
    b = t;
}

void pq_balance(Priority_Queue *queue, int index)
{
    Intersection *q = queue->Queue;
    int c = 2 * index;
    if (c < queue->Queue_Size && c <= queue->Current_Entry) {
        int child;
        if (c + 1 > queue->Current_Entry)
            child = c;
        else if (q[c].Depth >= q[c + 1].Depth)
            child = c + 1; // ties go to the right child
        else
            child = c;
        if (q[index].Depth > q[child].Depth) {
            Exchange(q[index], q[child]);
            pq_balance(queue, child);
        }
    }
    int parent = index / 2;
    if (parent >= 1 && q[index].Depth < q[parent].Depth) {
        Exchange(q[index], q[parent]);
        pq_balance(queue, parent);
    }
}

// The intersection queue: a min-heap of hits by depth, taken from a pool
// made once per render thread.
#pragma once

#include "scene/frame.h"

constexpr int PQ_SIZE = 128;
constexpr int NUMBER_OF_PRIOQS = 32;

struct Priority_Queue {
    Priority_Queue *Next_Queue;
    // Index 0 is never used; the heap is 1..Current_Entry.
    Intersection Queue[PQ_SIZE];
    int Current_Entry;
    int Queue_Size;
};

// Makes this thread's pool of 32 queues (storage is made on the first call
// only; a later call puts every queue back on the free list).
void pq_init();
// "\nOut of prioqs" and exit 1 when the pool is empty.
Priority_Queue *pq_alloc();
void pq_free(Priority_Queue *queue);
// nullptr (pool untouched) when size is above 128.
Priority_Queue *pq_new(int size);
// A full queue (Queue_Size - 1 entries) overwrites its last heap slot.
void pq_add(Priority_Queue *queue, const Intersection &entry);
// The nearest entry, left in the queue; nullptr when empty.
Intersection *pq_get_highest(Priority_Queue *queue);
bool pq_is_empty(Priority_Queue *queue);
void pq_delete_highest(Priority_Queue *queue);
void pq_balance(Priority_Queue *queue, int index);

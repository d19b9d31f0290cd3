// The walk of a Bvh with one box test, BVH_WALK, made with the function
// attributes BVH_WALK_TARGET: bvh.h makes it once for every machine and once
// for machines with wider vector operations, and says how it walks (see
// Bvh_Walk). In_Order: nearer children first (the nearest hit's walk);
// otherwise in whatever order comes cheapest. Two: whether nodes of two
// halves may be met (a tree that is not Wide has none). No include guard:
// it is meant to be included more than once.
#if !defined(BVH_WALK) || !defined(BVH_WALK_TARGET)
#error "bvh_walk.h is included by bvh.h only"
#endif

template <bool In_Order, bool Two, class Test, class Visit>
BVH_WALK_TARGET inline bool BVH_WALK(const Bvh &bvh, const Test &test, const double &limit, Visit &visit)
{
    // A visitor with Leaf(first, count) takes a met leaf at once: its
    // places [first, first + count) in Ids.
    constexpr bool whole_leaves = requires { visit.Leaf(0, 0); };
    constexpr bool stops = Bvh_Visit_Stops<Visit>();
    using Depth = typename Test::Depth;
    const Bvh_Node *nodes = bvh.Nodes.get();
    [[maybe_unused]] const int *all_ids = bvh.Ids.get();
    struct Entry {
        int Node, Count;
        Depth At;
    };
    Entry stack[BVH_STACK];
    int top = 0;
    Entry current = {0, bvh.Root_Halves, Depth(0)};
    // Only a visit lowers the limit.
    double seen = limit;
    typename Test::Limit bound = Test::Limit_Of(limit);
    for (;;) {
        if (current.Count > 0) {
            if constexpr (whole_leaves) {
                if constexpr (stops) {
                    if (visit.Leaf(current.Node, current.Count))
                        return true;
                } else {
                    visit.Leaf(current.Node, current.Count);
                }
            } else {
                const int *ids = all_ids + current.Node;
                for (int k = 0; k < current.Count; k++) {
                    if constexpr (stops) {
                        if (visit(ids[k]))
                            return true;
                    } else {
                        visit(ids[k]);
                    }
                }
            }
            if (limit != seen) {
                seen = limit;
                bound = Test::Limit_Of(limit);
            }
        } else {
            const Bvh_Node *n = nodes + current.Node;
            Depth entry[BVH_MOST_CHILDREN];
            const bool two = Two && current.Count == BVH_TWO_HALVES;
            unsigned meets = test.Meet(n, two, bound, entry);
            if (meets != 0) {
                const int *children = two ? Bvh_Wide(n).Child : n->Child;
                const int *counts = two ? Bvh_Wide(n).Count : n->Count;
                auto child = [&](int c) __attribute__((always_inline)) {
                    return Entry{children[c], counts[c], entry[c]};
                };
                // A child put on the stack: its node is on its way by the
                // time it is taken.
                auto push = [&](int c) __attribute__((always_inline)) {
                    const Entry e = child(c);
                    stack[top++] = e;
#if defined(__SSE2__)
                    _mm_prefetch(reinterpret_cast<const char *>(nodes + e.Node), _MM_HINT_T0);
#endif
                };
                const int first = __builtin_ctz(meets);
                meets &= meets - 1;
                if (meets == 0) {
                    current = child(first);
                    continue;
                }
                const int second = __builtin_ctz(meets);
                meets &= meets - 1;
                if constexpr (!In_Order) {
                    push(second);
                    while (meets != 0) {
                        push(__builtin_ctz(meets));
                        meets &= meets - 1;
                    }
                    current = child(first);
                    continue;
                } else {
                    if (meets == 0) {
                        // Two: the nearer now, the other waits.
                        const bool swap = entry[second] < entry[first];
                        push(swap ? first : second);
                        current = child(swap ? second : first);
                        continue;
                    }
                    // More: all on the stack, the farthest deepest, and the
                    // nearest taken off again.
                    Entry *const base = stack + top;
                    push(first);
                    push(second);
                    while (meets != 0) {
                        push(__builtin_ctz(meets));
                        meets &= meets - 1;
                    }
                    for (Entry *p = base + 1; p < stack + top; p++) {
                        const Entry e = *p;
                        Entry *q = p;
                        for (; q > base && q[-1].At < e.At; q--)
                            *q = q[-1];
                        *q = e;
                    }
                    current = stack[--top];
                    continue;
                }
            }
        }
        // Next from the stack, unless it lies beyond the limit by now.
        do {
            if (top == 0)
                return false;
            current = stack[--top];
        } while (Test::Beyond(current.At, bound));
    }
}

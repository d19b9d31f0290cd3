// The one walk over the items of a scene: an item and every item it holds
// (an object's shape, bounding and clipping shapes; a composite's members;
// a CSG record's members), at any depth, through the kinds' Children_Method.
#pragma once

#include <type_traits>

#include "scene/frame.h"

// Calls f(item) for the item and everything below it, each once, parents
// before their children.
template <class F> void For_Each_Item(Item *item, F &&f)
{
    if (item == nullptr)
        return;
    f(item);
    using Visitor = std::remove_reference_t<F>;
    if (auto children = item->Methods->Children_Method)
        children(item, [](Item *child, void *visitor) { For_Each_Item(child, *static_cast<Visitor *>(visitor)); }, &f);
}

// Calls f(object) for every object in the frame's list and everything below.
template <class F> void For_Each_Scene_Item(F &&f)
{
    for (Object_Header *o = Frame.Objects; o != nullptr; o = Next_Member(o))
        For_Each_Item(o, f);
}


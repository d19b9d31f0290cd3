// A new scene record, or the parser's fatal error naming what could not be
// allocated ("Cannot allocate object", "... shape", "... viewpoint").
#pragma once

#include <new>

#include "language/parse.h"
#include "scene/arena.h"

template <class T> T *Allocate_Record(const char *failure_message)
{
    try {
        return Scene_New<T>();
    } catch (const std::bad_alloc &) {
        Error(failure_message);
    }
}

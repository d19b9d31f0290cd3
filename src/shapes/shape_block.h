// Pieces shared by the shape blocks (Parse_Shape_Modifier and
// Parse_Shape_Modifiers are the parser's, in language/parse.h).
#pragma once

#include "language/parse.h"
#include "scene/arena.h"
#include "scene/frame.h"

// A new scene-owned shape record; running out of memory is the parser's
// "Cannot allocate shape".
template <class T> T *New_Shape() { return Allocate_Record<T>("Cannot allocate shape"); }

// Pieces shared by the quadric, triangle and poly blocks.
#pragma once

#include "language/parse.h"
#include "scene/allocate.h"
#include "scene/frame.h"

// A new scene-owned shape record; running out of memory is the parser's
// "Cannot allocate shape".
template <class T> T *New_Shape() { return Allocate_Record<T>("Cannot allocate shape"); }

// One modifier of a shape block, the current token being its first word:
// TRANSLATE, ROTATE or SCALE with a vector, INVERSE, TEXTURE or COLOUR.
// False (nothing read) for any other token. For the blocks that end at more
// than one word or take words of their own, where Parse_Shape_Modifiers
// does not fit.
bool Parse_Shape_Modifier(Shape *shape);

// Pieces shared by the blocks of the shapes whose words are not reserved
// words (BOX, CYLINDER, ...): their words reach the parser as identifiers
// and count as the words only where they are not declared.
#pragma once

#include "scene/frame.h"

// After the shape's keyword: when the next token is an identifier declared
// as a shape of this kind (the kind whose block is parse, the caller's own),
// the copy of it (through its Copy_Method); otherwise nullptr, with the
// token left for the caller, so that the first numbers may be declared
// values too.
Shape *Copy_Declared_Addition(Shape *(*parse)());

// The shape statements (TRANSLATE, ROTATE, SCALE, INVERSE, TEXTURE, COLOUR)
// up to and including end_word; anything else is "end_word expected".
void Parse_Addition_Modifiers(Shape *shape, const char *end_word);

// Reads the word when it comes next (true); otherwise leaves the token.
bool Optional_Word(const char *word);

// Whether the next token begins a number (a number, a sign, a
// parenthesis, a declared float, CLOCK): for the optional numbers of a block. Nothing is read.
bool Number_Follows();

/*
 * Parses shape blocks with one token of lookahead. The helpers that only probe the input hand back
 * a token they cannot use, so the caller can read it again as something else.
 */
#include "shapes/addition_block.h"

#include "language/parse.h"

Shape *Copy_Declared_Addition(Shape *(*parse)())
{
    Get_Token();
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        int index = Find_Constant();
        // The index is checked first, since NOT_FOUND must not reach the array. A name declared as
        // another kind, such as a float, falls through and is handed back.
        if (index != NOT_FOUND && Constants[index].Kind == Declared_Kind(Shape_Block_Of(parse))) {
            Item *declared = static_cast<Item *>(Constants[index].Data);
            return static_cast<Shape *>(declared->Methods->Copy_Method(declared));
        }
    }
    Unget_Token();
    return nullptr;
}

// The words that end these blocks: a shape's colour stops before them.
static bool Shape_End_Word()
{
    for (const char *word : {"END_BOX", "END_CYLINDER", "END_CONE", "END_TORUS", "END_DISC", "END_MESH"})
        if (Addition_Word(word))
            return true;
    return false;
}

void Parse_Addition_Modifiers(Shape *shape, const char *end_word)
{
    for (;;) {
        Get_Token();
        if (Addition_Word(end_word))
            return;
        // A false result means the token is neither the end word nor a shape statement.
        if (!Parse_Shape_Modifier(shape, Shape_End_Word))
            Parse_Error_Word(end_word);
    }
}

bool Optional_Word(const char *word)
{
    Get_Token();
    if (Addition_Word(word))
        return true;
    Unget_Token();
    return false;
}

bool Number_Follows()
{
    Get_Token();
    bool number = Starts_Float(Token.Token_Id);
    if (Token.Token_Id == IDENTIFIER_TOKEN) {
        int index = Find_Constant();
        // A declared name is judged by its kind alone, so CLOCK counts as the word only while
        // undeclared.
        number = index != NOT_FOUND ? Constants[index].Kind == FLOAT_CONSTANT : Addition_Word("CLOCK");
    }
    Unget_Token();
    return number;
}

// The tokenizer: one token stream over the scene file and the files it
// includes. The parser-facing part (Token, Get_Token, Unget_Token,
// Initialize_Tokenizer, Terminate_Tokenizer) is declared in parse.h.
#pragma once

#include <string>

// Size of the buffer every token's text is collected in: 39 characters and
// the terminator fit, the 41st character (or a 40-character token's
// terminator) is "String too long".
constexpr int MAX_STRING_INDEX = 41;
// The main file and up to nine nested include files.
constexpr int MAX_INCLUDE_FILES = 10;
// Slot 0 is never used, so 499 identifiers fit.
constexpr int MAX_SYMBOLS = 500;

// Identifiers seen so far (numbered from 1) and the spelling of one of
// them, as first written.
int Number_Of_Symbols();
const std::string &Symbol_Name(int symbol_number);

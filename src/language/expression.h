// Arithmetic where a number is read: "(" expression ")".
//
// Inside the parentheses: numbers, declared floats, CLOCK, pi, the binary
// operators + - * / (usual precedence, left to right), unary - and +,
// parentheses, and the functions of Expression_Functions (angles in
// radians; two arguments are separated by a comma). Every operation is the
// plain double operation, in the order written.
//
// CLOCK, pi and the function names are not reserved: each is an identifier
// that is not declared and whose spelling matches the word as reserved
// words match in the current case mode (Addition_Word). A scene that
// declares one of them keeps its own.
#pragma once

// Called with "(" as the current token; reads up to its matching ")" and
// returns the value. Errors are parse errors (exit code 1): the syntax ones
// through Parse_Error, and through Error "Division by zero\n", "Domain
// error in NAME\n", "Unknown function NAME\n", "Number out of range in
// expression\n" (a result that is not a finite number), "Malformed number
// TEXT in expression\n" (a number the tokenizer reads only in part, such as
// 1e+5, which it reads as 1 + 5) and "Expression nested too deeply\n".
double Parse_Parenthesised_Expression();


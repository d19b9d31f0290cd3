// Expressions in parentheses: a recursive-descent reader that computes as
// it reads, so each error is reported at the token that completes the
// failing operation.
#include "language/expression.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "driver/globals.h"
#include "language/parse.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct Expression_Function {
    const char *Name;
    int Arguments;
    double (*Apply)(const double *a);
    // Null where every argument is in the domain.
    bool (*In_Domain)(const double *a);
};

const Expression_Function Expression_Functions[] = {
    {"sin", 1, [](const double *a) { return std::sin(a[0]); }, nullptr},
    {"cos", 1, [](const double *a) { return std::cos(a[0]); }, nullptr},
    {"tan", 1, [](const double *a) { return std::tan(a[0]); }, nullptr},
    {"asin", 1, [](const double *a) { return std::asin(a[0]); },
     [](const double *a) { return a[0] >= -1.0 && a[0] <= 1.0; }},
    {"acos", 1, [](const double *a) { return std::acos(a[0]); },
     [](const double *a) { return a[0] >= -1.0 && a[0] <= 1.0; }},
    {"atan", 1, [](const double *a) { return std::atan(a[0]); }, nullptr},
    {"atan2", 2, [](const double *a) { return std::atan2(a[0], a[1]); }, nullptr},
    {"sqrt", 1, [](const double *a) { return std::sqrt(a[0]); }, [](const double *a) { return a[0] >= 0.0; }},
    // A negative base needs a whole exponent, and 0 a positive one.
    {"pow", 2, [](const double *a) { return std::pow(a[0], a[1]); },
     [](const double *a) { return !(a[0] < 0.0 && a[1] != std::floor(a[1])) && !(a[0] == 0.0 && a[1] < 0.0); }},
    {"exp", 1, [](const double *a) { return std::exp(a[0]); }, nullptr},
    {"log", 1, [](const double *a) { return std::log(a[0]); }, [](const double *a) { return a[0] > 0.0; }},
    {"abs", 1, [](const double *a) { return std::fabs(a[0]); }, nullptr},
    {"floor", 1, [](const double *a) { return std::floor(a[0]); }, nullptr},
    {"ceil", 1, [](const double *a) { return std::ceil(a[0]); }, nullptr},
    {"min", 2, [](const double *a) { return a[1] < a[0] ? a[1] : a[0]; }, nullptr},
    {"max", 2, [](const double *a) { return a[1] > a[0] ? a[1] : a[0]; }, nullptr},
    {"radians", 1, [](const double *a) { return a[0] * PI / 180.0; }, nullptr},
    {"degrees", 1, [](const double *a) { return a[0] * 180.0 / PI; }, nullptr},
};

// Parentheses and function calls nest by recursion; past this depth a
// hostile scene would run the stack out.
constexpr int MAX_DEPTH = 1000;
int Depth = 0;

struct Depth_Guard {
    Depth_Guard()
    {
        if (++Depth > MAX_DEPTH) {
            Depth = 0;
            Error("Expression nested too deeply\n");
        }
    }
    ~Depth_Guard()
    {
        if (Depth > 0)
            --Depth;
    }
    Depth_Guard(const Depth_Guard &) = delete;
    Depth_Guard &operator=(const Depth_Guard &) = delete;
};

[[noreturn]] void Named_Error(const char *format, const std::string &name)
{
    std::string message = format;
    message.replace(message.find("%s"), 2, name);
    Error(message.c_str());
}

double Checked(double value)
{
    if (!std::isfinite(value))
        Error("Number out of range in expression\n");
    return value;
}

void Expect(int token_id)
{
    Get_Token();
    if (Token.Token_Id != token_id)
        Parse_Error(token_id);
}

double Sum();

double Call(const Expression_Function &f)
{
    Expect(LEFT_PAREN_TOKEN);
    double arguments[2];
    for (int i = 0; i < f.Arguments; i++) {
        if (i > 0)
            Expect(COMMA_TOKEN);
        arguments[i] = Sum();
    }
    Expect(RIGHT_PAREN_TOKEN);
    if (f.In_Domain && !f.In_Domain(arguments))
        Named_Error("Domain error in %s\n", f.Name);
    return Checked(f.Apply(arguments));
}

// An identifier: a declared float first, then the words of expressions,
// then an unknown function (a name followed by "(") or an undeclared name.
double Name_Value()
{
    if (Find_Constant() != NOT_FOUND)
        return *static_cast<double *>(Declared_Value(FLOAT_CONSTANT));
    if (Addition_Word("CLOCK"))
        return Clock_Value;
    if (Addition_Word("pi"))
        return PI;
    for (const Expression_Function &f : Expression_Functions)
        if (Addition_Word(f.Name))
            return Call(f);
    // The next token decides; the name's own token is put back for the
    // message of an undeclared name.
    Token_Struct name_token = Token;
    std::string name = Token.Text;
    Get_Token();
    if (Token.Token_Id == LEFT_PAREN_TOKEN)
        Named_Error("Unknown function %s\n", name);
    Token = name_token;
    Token.Text = name.c_str();
    Undeclared();
}

double Number_Value()
{
    // The tokenizer takes "1e+5" as the number 1e, "+" and 5, and "2e3-4"
    // as one number of which only 2e3 counts: inside an expression that
    // would silently give another sum.
    char *end;
    std::strtod(Token.Text, &end);
    if (*end != '\0')
        Named_Error("Malformed number %s in expression\n", Token.Text);
    return Token.Value;
}

double Operand()
{
    Get_Token();
    switch (Token.Token_Id) {
    case FLOAT_TOKEN:
        return Number_Value();
    case IDENTIFIER_TOKEN:
        return Name_Value();
    case LEFT_PAREN_TOKEN:
        return Parse_Parenthesised_Expression();
    case DASH_TOKEN: {
        Depth_Guard guard;
        return -Operand();
    }
    case PLUS_TOKEN: {
        Depth_Guard guard;
        return Operand();
    }
    default:
        Parse_Error(FLOAT_TOKEN);
    }
}

double Product()
{
    double value = Operand();
    for (;;) {
        Get_Token();
        if (Token.Token_Id == STAR_TOKEN) {
            value = Checked(value * Operand());
        } else if (Token.Token_Id == SLASH_TOKEN) {
            double divisor = Operand();
            if (divisor == 0.0)
                Error("Division by zero\n");
            value = Checked(value / divisor);
        } else {
            Unget_Token();
            return value;
        }
    }
}

double Sum()
{
    double value = Product();
    for (;;) {
        Get_Token();
        if (Token.Token_Id == PLUS_TOKEN) {
            value = Checked(value + Product());
        } else if (Token.Token_Id == DASH_TOKEN) {
            value = Checked(value - Product());
        } else {
            Unget_Token();
            return value;
        }
    }
}

} // namespace

double Parse_Parenthesised_Expression()
{
    Depth_Guard guard;
    double value = Checked(Sum());
    Expect(RIGHT_PAREN_TOKEN);
    return value;
}

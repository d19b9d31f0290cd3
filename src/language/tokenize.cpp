#include "language/tokenize.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/console.h"
#include "driver/error.h"
#include "driver/hints.h"
#include "driver/globals.h"
#include "driver/options.h"
#include "language/parse.h"

Token_Struct Token;

namespace {

struct Source_File {
    File_Ptr File;
    const char *Name = "";
    int Line_Number = 0;
    // The file is read in blocks: a character at a time through the C
    // library's stream costs a lock and a call per character.
    std::vector<char> Buffer;
    size_t Position = 0, Length = 0;
    uint64_t Bytes_Read = 0;
};

constexpr size_t READ_BLOCK = 1 << 16;
// Room after the block, so that a token's text is copied out of it in one
// move of a fixed size (what lies past the block's end is never used).
constexpr size_t BLOCK_SLACK = 64;

// The file begins to be read from its start.
void Start_Reading(Source_File &f)
{
    if (f.Buffer.size() != READ_BLOCK + BLOCK_SLACK)
        f.Buffer.assign(READ_BLOCK + BLOCK_SLACK, '\0');
    f.Position = f.Length = 0;
    f.Bytes_Read = 0;
}

// Everything the tokenizer keeps between tokens; Initialize_Tokenizer puts
// it back to the start state, so one process can read many scenes.
struct Tokenizer_State {
    char String[MAX_STRING_INDEX] = {};
    int String_Index = 0;
    Source_File Include_Files[MAX_INCLUDE_FILES];
    int Include_File_Index = 0;
    Source_File *Data_File = &Include_Files[0];
    // Every file name given to the tokenizer. Tokens and messages point at
    // these, so they stay until the next scene is read, also after an include
    // file has been closed and after Terminate_Tokenizer (an error raised
    // after parsing still names the file of the last token).
    std::deque<std::string> File_Names;
    // Slot 0 is never used. Exact_Symbols finds a spelling as written;
    // Folded_Symbols maps the upper-case form to the first identifier that
    // has it, which is what a case-blind search in table order finds.
    std::vector<std::string> Symbol_Table;
    std::unordered_map<std::string, int> Exact_Symbols;
    std::unordered_map<std::string, int> Folded_Symbols;
    // Progress dots: tokens since the last dot, dots on the current line.
    int Token_Count = 0;
    int Dot_Count = 0;
};

Tokenizer_State State;

constexpr int NO_MATCH = -1;
constexpr int DIRECTIVE = -2;

[[noreturn]] void Token_Error(const char *message)
{
    Console_Print(stderr, "Error in %s line %d\n", State.Data_File->Name, State.Data_File->Line_Number);
    Console_Print(stderr, "%s", message);
    Console_Print(stderr, "\n\n");
    Fatal(1);
}

[[gnu::noinline]] int Read_Next_Block()
{
    Source_File &f = *State.Data_File;
    f.Position = 0;
    f.Length = std::fread(f.Buffer.data(), 1, READ_BLOCK, f.File.get());
    // A number's scan stops at this end mark at the latest.
    f.Buffer[f.Length] = '\0';
    if (f.Length == 0)
        return EOF;
    f.Bytes_Read += f.Length;
    if (f.Bytes_Read > Largest_Input_File) {
        char message[100];
        std::snprintf(message, sizeof message, "File too large: more than %llu bytes read without an end",
                      static_cast<unsigned long long>(Largest_Input_File));
        Token_Error(message);
    }
    return static_cast<unsigned char>(f.Buffer[f.Position++]);
}

inline int Read_Char()
{
    Source_File &f = *State.Data_File;
    if (f.Position < f.Length)
        return static_cast<unsigned char>(f.Buffer[f.Position++]);
    return Read_Next_Block();
}

// Only the character just read is ever put back, so it is still in the
// buffer, one place behind.
void Unread_Char(int c)
{
    if (c != EOF)
        --State.Data_File->Position;
}

// A file of more than INT_MAX lines keeps reporting INT_MAX rather than
// wrapping to negative line numbers.
void New_Line()
{
    if (State.Data_File->Line_Number < INT_MAX)
        ++State.Data_File->Line_Number;
}

// The classes of the characters, one table lookup each (EOF is in none).
enum : unsigned char { WHITE = 1, DIGIT = 2, LETTER = 4 };
constexpr auto Character_Classes = [] {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        classes[c] = WHITE;
    for (int c = '0'; c <= '9'; c++)
        classes[c] = DIGIT;
    for (int c = 'A'; c <= 'Z'; c++)
        classes[c] = classes[c - 'A' + 'a'] = LETTER;
    classes['_'] = LETTER;
    return classes;
}();
bool In_Class(int c, unsigned char classes)
{
    return static_cast<unsigned>(c) < 256 && (Character_Classes[static_cast<unsigned>(c)] & classes) != 0;
}
bool Is_White(int c) { return In_Class(c, WHITE); }
bool Is_Digit(int c) { return In_Class(c, DIGIT); }
// A character of the block that is a decimal digit: one subtraction and
// one comparison.
bool Is_Digit_Char(char c) { return unsigned(c - '0') < 10u; }
bool Is_Letter(int c) { return In_Class(c, LETTER); }
constexpr auto Upper_Case = [] {
    std::array<char, 256> upper{};
    for (int c = 0; c < 256; c++)
        upper[c] = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}();
char Upper(char c) { return Upper_Case[static_cast<unsigned char>(c)]; }

// Skip_Spaces past the end of the block.
[[gnu::noinline]] bool Skip_Spaces_Across_Blocks()
{
    for (;;) {
        int c = Read_Char();
        if (c == EOF)
            return false;
        if (!Is_White(c)) {
            Unread_Char(c);
            return true;
        }
        if (c == '\n')
            New_Line();
    }
}

[[gnu::always_inline]] inline bool Skip_Spaces()
{
    // Within the block without a call per character.
    Source_File &f = *State.Data_File;
    const char *buffer = f.Buffer.data();
    size_t i = f.Position;
    for (const size_t length = f.Length; i < length; i++) {
        char c = buffer[i];
        if (!Is_White(static_cast<unsigned char>(c))) {
            f.Position = i;
            return true;
        }
        if (c == '\n')
            New_Line();
    }
    f.Position = i;
    return Skip_Spaces_Across_Blocks();
}

void Begin_String()
{
    State.String_Index = 0;
    State.String[0] = '\0';
}

// The check comes after the character is stored, so the buffer's last slot
// is the furthest anything is ever written.
void Stuff_Character(int c)
{
    State.String[State.String_Index] = char(c);
    if (++State.String_Index >= MAX_STRING_INDEX)
        Token_Error("String too long");
}

void End_String() { Stuff_Character('\0'); }

void Write_Token(int code)
{
    Token.Token_Id = code;
    Token.Line_Number = State.Data_File->Line_Number;
    Token.File_Name = State.Data_File->Name;
    Token.Text = State.String;
    if (code > LAST_TOKEN) {
        Token.Symbol_Number = code - LAST_TOKEN;
        Token.Token_Id = IDENTIFIER_TOKEN;
    }
}

// Brace comments nest; the opening brace has been read.
void Parse_Comments()
{
    long depth = 1;
    while (depth > 0) {
        int c = Read_Char();
        if (c == EOF)
            Token_Error("No '}' closing comment found");
        if (c == '\n')
            New_Line();
        else if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
}

// After "/*": up to the first "*/". The character after a star is looked
// at again, so "**/" closes the comment too.
void Parse_C_Comments()
{
    for (;;) {
        int c = Read_Char();
        if (c == EOF)
            Token_Error("No C style closing comment found");
        if (c == '\n')
            New_Line();
        else if (c == '*') {
            int next = Read_Char();
            if (next == '/')
                return;
            Unread_Char(next);
        }
    }
}

void Skip_Line_Comment()
{
    for (;;) {
        int c = Read_Char();
        if (c == EOF)
            return;
        if (c == '\n') {
            New_Line();
            return;
        }
    }
}

// After the opening quote: the text up to the closing one, unchanged (line
// breaks included and not counted) into String.
void Read_String_Text()
{
    Begin_String();
    for (;;) {
        int c = Read_Char();
        if (c == EOF)
            Token_Error("No end quote for string");
        if (c == '"')
            break;
        Stuff_Character(c);
    }
    End_String();
}

void Parse_String()
{
    Read_String_Text();
    Write_Token(STRING_TOKEN);
}

// A decimal without exponent: its digits as an integer (which may wrap past
// 15 significant digits; it is not used then), how many of them are
// significant (zeros before the first other digit are not) and how many
// come after the point.
struct Decimal {
    uint64_t Mantissa = 0;
    size_t Digits = 0, Fraction = 0;
};

// Digits, then a point and digits, each part optional, from p: where they
// stop. A '\0' (which the read block and String have after their text) ends
// them at the latest.
const char *Scan_Decimal(const char *p, Decimal &d)
{
    // In locals: stores to d could be to the characters, for all the
    // compiler knows, and would be made at every digit.
    uint64_t mantissa = 0;
    size_t digits, fraction = 0;
    while (*p == '0')
        p++;
    const char *first = p;
    for (; Is_Digit_Char(*p); p++)
        mantissa = mantissa * 10 + unsigned(*p - '0');
    digits = size_t(p - first);
    if (*p == '.') {
        const char *point = ++p;
        if (digits == 0)
            while (*p == '0')
                p++;
        first = p;
        for (; Is_Digit_Char(*p); p++)
            mantissa = mantissa * 10 + unsigned(*p - '0');
        digits += size_t(p - first);
        fraction = size_t(p - point);
    }
    d = {mantissa, digits, fraction};
    return p;
}

// The value strtod gives text, which is the whole decimal d. Plain decimals
// of at most 15 significant digits, with at most 22 after the point, are an
// exact integer divided by an exact power of ten: one correctly rounded
// division gives strtod's correctly rounded result, without its general
// (and slow) machinery.
double Decimal_Value(const Decimal &d, const char *text)
{
    static constexpr double Powers_Of_Ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d.Digits > 15 || d.Fraction > 22)
        return std::strtod(text, nullptr);
    return double(d.Mantissa) / Powers_Of_Ten[d.Fraction];
}

// The value strtod gives the text.
double Text_Value(const char *text)
{
    Decimal d;
    const char *end = text + std::strlen(text);
    return Scan_Decimal(text, d) == end ? Decimal_Value(d, text) : std::strtod(text, nullptr);
}

// Three states: integer part, fraction, exponent. No sign of its own and no
// "+" in the exponent; strtod then takes the longest number at the front
// (so "2e3-4" is 2000 and "1e" is 1).
// The token from the read position to p, when it ends within the block
// (before end) and fits String: copied there (with its end) and passed
// over, true. Otherwise nothing is read (the caller reads character by
// character, which also reports what goes wrong).
bool Take_Scanned(const char *begin, const char *p, const char *end)
{
    size_t length = size_t(p - begin);
    if (p == end || length + 1 >= size_t(MAX_STRING_INDEX))
        return false;
    // The block has room past its end for the whole of String but its last
    // slot, and the token is shorter than that.
    static_assert(BLOCK_SLACK >= size_t(MAX_STRING_INDEX));
    std::memcpy(State.String, begin, MAX_STRING_INDEX - 1);
    State.String[length] = '\0';
    State.String_Index = int(length) + 1;
    State.Data_File->Position += length;
    return true;
}

// A number within the block (a decimal, then an exponent letter and digits
// or '-', each part optional), with its value.
bool Take_Number_In_Block(double &value)
{
    Source_File &f = *State.Data_File;
    const char *begin = f.Buffer.data() + f.Position, *end = f.Buffer.data() + f.Length;
    Decimal d;
    const char *p = Scan_Decimal(begin, d);
    bool exponent = *p == 'e' || *p == 'E';
    if (exponent)
        for (p++; Is_Digit_Char(*p) || *p == '-'; p++) {
        }
    if (!Take_Scanned(begin, p, end))
        return false;
    value = exponent ? std::strtod(State.String, nullptr) : Decimal_Value(d, State.String);
    return true;
}

void Read_Float()
{
    double value;
    if (Take_Number_In_Block(value)) {
        Write_Token(FLOAT_TOKEN);
        Token.Value = value;
        return;
    }
    enum { INTEGER, FRACTION, EXPONENT } state = INTEGER;
    Begin_String();
    for (;;) {
        int c = Read_Char();
        if (c == EOF)
            Token_Error("Unexpected end of file");
        bool take = false;
        switch (state) {
        case INTEGER:
            if (Is_Digit(c))
                take = true;
            else if (c == '.')
                take = true, state = FRACTION;
            else if (c == 'e' || c == 'E')
                take = true, state = EXPONENT;
            break;
        case FRACTION:
            if (Is_Digit(c))
                take = true;
            else if (c == 'e' || c == 'E')
                take = true, state = EXPONENT;
            break;
        case EXPONENT:
            take = Is_Digit(c) || c == '-';
            break;
        }
        if (!take) {
            Unread_Char(c);
            break;
        }
        Stuff_Character(c);
    }
    End_String();
    Write_Token(FLOAT_TOKEN);
    Token.Value = Text_Value(State.String);
}

// All table words made of letters, digits and '_' are upper case, so a
// case-blind search in table order finds the same entry as looking up the
// upper-case form; the first entry of each word is kept. The words are
// looked up for every word of a scene: an open table with a cheap hash of
// the bytes, twice as many slots as words and more, spares the general map
// its hashing and its nodes.
class Reserved_Table {
  public:
    Reserved_Table()
    {
        for (const Reserved_Word_Type &w : Reserved_Words) {
            std::string_view name = w.Token_Name;
            size_t i = Hash(name) & MASK;
            while (Slots[i].Name != nullptr && std::string_view(Slots[i].Name, Slots[i].Length) != name)
                i = (i + 1) & MASK;
            if (Slots[i].Name == nullptr)
                Slots[i] = {w.Token_Name, name.size(), w.Token_Number};
        }
    }
    int Find(std::string_view word) const { return Find(word, Hash(word)); }
    // With the word's Hash.
    int Find(std::string_view word, size_t hash) const
    {
        for (size_t i = hash & MASK; Slots[i].Name != nullptr; i = (i + 1) & MASK)
            if (Slots[i].Length == word.size() && std::memcmp(Slots[i].Name, word.data(), word.size()) == 0)
                return Slots[i].Token;
        return NO_MATCH;
    }

    // FNV-1a, one byte at a time.
    static constexpr uint32_t HASH_START = 2166136261u;
    static uint32_t Hash_Step(uint32_t h, char c) { return (h ^ uint8_t(c)) * 16777619u; }
    static size_t Hash(std::string_view word)
    {
        uint32_t h = HASH_START;
        for (char c : word)
            h = Hash_Step(h, c);
        return h;
    }

  private:
    static constexpr size_t SIZE = 512, MASK = SIZE - 1;
    static_assert(SIZE >= 2 * NUMBER_OF_RESERVED_WORDS);
    struct Slot {
        const char *Name = nullptr;
        size_t Length = 0;
        int Token = NO_MATCH;
    };
    Slot Slots[SIZE];
};

// Made before main: the word list it is made from is a constant table, set
// before anything runs, and a table of its own here spares every lookup the
// check whether it has been made yet.
const Reserved_Table Reserved_Words_Table;
const Reserved_Table &Reserved_Index() { return Reserved_Words_Table; }

void Fold(char *folded, const char *text)
{
    while ((*folded++ = Upper(*text++)) != '\0') {
    }
}

// The word in String, upper case, with its length and the hash of that.
struct Folded_Word {
    char Text[MAX_STRING_INDEX];
    size_t Length;
    size_t Hash;
};

// A word that ends within the block and fits String: copied there and
// passed over, and folded on the way; true. Otherwise nothing is read.
bool Take_Word_In_Block(Folded_Word &word)
{
    Source_File &f = *State.Data_File;
    const char *p = f.Buffer.data() + f.Position, *end = f.Buffer.data() + f.Length;
    uint32_t h = Reserved_Table::HASH_START;
    size_t length = 0;
    // A word that fits String has 39 characters at most: the scan stops
    // there, and a 40th character of the word leaves it to the caller.
    constexpr size_t LONGEST = MAX_STRING_INDEX - 2;
    const char *limit = size_t(end - p) > LONGEST ? p + LONGEST : end;
    for (; p < limit && In_Class(static_cast<unsigned char>(*p), LETTER | DIGIT); p++, length++) {
        State.String[length] = *p;
        h = Reserved_Table::Hash_Step(h, word.Text[length] = Upper(*p));
    }
    if (p == end || (p == limit && In_Class(static_cast<unsigned char>(*p), LETTER | DIGIT)))
        return false;
    State.String[length] = word.Text[length] = '\0';
    State.String_Index = int(length) + 1;
    f.Position += length;
    word.Length = length;
    word.Hash = h;
    return true;
}

int Find_Reserved(const Folded_Word &word)
{
    if (word.Text[0] == 'C') {
        if (std::strcmp(word.Text, "CASE_SENSITIVE_YES") == 0) {
            Case_Sensitive_Flag = 0;
            return DIRECTIVE;
        }
        if (std::strcmp(word.Text, "CASE_SENSITIVE_NO") == 0) {
            Case_Sensitive_Flag = 1;
            return DIRECTIVE;
        }
        if (std::strcmp(word.Text, "CASE_SENSITIVE_OPT") == 0) {
            Case_Sensitive_Flag = 2;
            return DIRECTIVE;
        }
    }
    if (Case_Sensitive_Flag == 0)
        return Reserved_Index().Find(std::string_view(State.String, word.Length));
    return Reserved_Index().Find(std::string_view(word.Text, word.Length), word.Hash);
}

int Find_Symbol(const Folded_Word &word)
{
    if (Case_Sensitive_Flag == 1) {
        auto it = State.Folded_Symbols.find(word.Text);
        return it == State.Folded_Symbols.end() ? NO_MATCH : it->second;
    }
    auto it = State.Exact_Symbols.find(State.String);
    return it == State.Exact_Symbols.end() ? NO_MATCH : it->second;
}

int New_Symbol(const Folded_Word &word)
{
    int number = int(State.Symbol_Table.size());
    if (number >= MAX_SYMBOLS) {
        Console_Print(stderr, "\nToo many symbols\n");
        Fatal(1);
    }
    try {
        State.Symbol_Table.emplace_back(State.String);
        State.Exact_Symbols.emplace(State.String, number);
        State.Folded_Symbols.emplace(word.Text, number);
    } catch (const std::bad_alloc &) {
        Token_Error("Cannot allocate space for identifier");
    }
    return number;
}

void Read_Symbol()
{
    Folded_Word word;
    if (!Take_Word_In_Block(word)) {
        Begin_String();
        for (;;) {
            int c = Read_Char();
            if (c == EOF)
                Token_Error("Unexpected end of file");
            if (!Is_Letter(c) && !Is_Digit(c)) {
                Unread_Char(c);
                break;
            }
            Stuff_Character(c);
        }
        End_String();
        Fold(word.Text, State.String);
        word.Length = std::strlen(word.Text);
        word.Hash = Reserved_Table::Hash(std::string_view(word.Text, word.Length));
    }
    int id = Find_Reserved(word);
    if (id == DIRECTIVE)
        return;
    if (id != NO_MATCH) {
        Write_Token(id);
        return;
    }
    int number = Find_Symbol(word);
    if (number == NO_MATCH)
        number = New_Symbol(word);
    Write_Token(LAST_TOKEN + number);
}

void Open_Include()
{
    if (!Skip_Spaces() || Read_Char() != '"')
        Token_Error("Expecting a string after INCLUDE\n");
    Read_String_Text();
    if (State.Include_File_Index == MAX_INCLUDE_FILES - 1)
        Token_Error("Too many nested include files\n");
    const char *name;
    try {
        name = State.File_Names.emplace_back(State.String).c_str();
    } catch (const std::bad_alloc &) {
        Console_Print(stderr, "Out of memory opening include file: %s\n", State.String);
        Fatal(1);
    }
    State.Data_File = &State.Include_Files[++State.Include_File_Index];
    State.Data_File->Line_Number = 0;
    State.Data_File->Name = name;
    State.Data_File->File = Locate_File(name, "r");
    if (!State.Data_File->File) {
        Console_Print(stderr, "Cannot open include file: %s\n", name);
        Hint_Cannot_Read(name);
        Fatal(1);
    }
    Start_Reading(*State.Data_File);
}

// The token of each one-character symbol, END_OF_FILE_TOKEN for the rest.
// "#" and ";" have table entries but are skipped before this is consulted.
// Made before main from the constant word list, as the reserved-word
// table is.
const std::array<int, 256> Symbol_Token_Table = [] {
    std::array<int, 256> t;
    t.fill(END_OF_FILE_TOKEN);
    for (const Reserved_Word_Type &w : Reserved_Words)
        if (w.Token_Name[0] != '\0' && w.Token_Name[1] == '\0')
            t[static_cast<unsigned char>(w.Token_Name[0])] = w.Token_Number;
    return t;
}();

void Count_Token()
{
    if (++State.Token_Count > 1000) {
        State.Token_Count = 0;
        Console_Progress('.');
        if (++State.Dot_Count > 78) {
            State.Dot_Count = 0;
            Console_Progress('\n');
        }
    }
}

void Close_Files()
{
    for (Source_File &f : State.Include_Files)
        f.File.reset();
}

} // namespace

int Number_Of_Symbols() { return int(State.Symbol_Table.size()) - 1; }
const std::string &Symbol_Name(int symbol_number) { return State.Symbol_Table.at(symbol_number); }

void Initialize_Tokenizer(const char *file_name)
{
    Close_Files();
    State.File_Names.clear();
    State.Include_File_Index = 0;
    State.Data_File = &State.Include_Files[0];
    State.Token_Count = 0;
    State.Dot_Count = 0;
    Begin_String();
    Token = Token_Struct{};
    Token.Token_Id = END_OF_FILE_TOKEN;
    Token.Text = State.String;

    State.Data_File->File = Locate_File(file_name, "r");
    if (!State.Data_File->File) {
        Console_Print(stderr, "Cannot open input file\n");
        Hint_Cannot_Read(file_name);
        Fatal(1);
    }
    Start_Reading(*State.Data_File);
    State.Data_File->Name = State.File_Names.emplace_back(file_name).c_str();
    State.Data_File->Line_Number = 0;
    Token.File_Name = State.Data_File->Name;

    State.Symbol_Table.clear();
    try {
        State.Symbol_Table.reserve(MAX_SYMBOLS);
    } catch (const std::bad_alloc &) {
        Console_Print(stderr, "Cannot allocate space for symbol table\n");
        Fatal(1);
    }
    State.Symbol_Table.emplace_back();
    State.Exact_Symbols.clear();
    State.Folded_Symbols.clear();
}

void Terminate_Tokenizer()
{
    Close_Files();
    State.Symbol_Table.clear();
    State.Exact_Symbols.clear();
    State.Folded_Symbols.clear();
}

void Unget_Token() { Token.Pushed_Back = true; }

void Get_Token()
{
    if (Token.Pushed_Back) {
        Token.Pushed_Back = false;
        return;
    }
    if (Token.At_End)
        return;

    // End of File here means "no token made yet".
    Token.Token_Id = END_OF_FILE_TOKEN;
    while (Token.Token_Id == END_OF_FILE_TOKEN) {
        // A number or a word is read from where it starts, in the block
        // where the spaces end; anything else is read past first.
        if (Skip_Spaces()) {
            const Source_File &f = *State.Data_File;
            const unsigned char classes = Character_Classes[static_cast<unsigned char>(f.Buffer[f.Position])];
            if (classes & DIGIT) {
                Begin_String();
                Read_Float();
                break;
            }
            if (classes & LETTER) {
                Begin_String();
                Read_Symbol();
                if (Token.Token_Id == INCLUDE_TOKEN) {
                    Open_Include();
                    Token.Token_Id = END_OF_FILE_TOKEN;
                }
                continue;
            }
        }
        int c = Read_Char();
        if (c == EOF) {
            if (State.Include_File_Index > 0) {
                // Reading resumes just after the INCLUDE string.
                State.Data_File->File.reset();
                State.Data_File = &State.Include_Files[--State.Include_File_Index];
                continue;
            }
            Token.At_End = true;
            Console_Print(stdout, "%c", '\n');
            return;
        }
        Begin_String();
        if (c == '\n') {
            New_Line();
        } else if (c == 0 || c == '\r' || c == 26 || c == '#' || c == ';') {
        } else if (c == '"') {
            Parse_String();
        } else if (c == '{') {
            Parse_Comments();
        } else if (c == '/') {
            int next = Read_Char();
            if (next == '/')
                Skip_Line_Comment();
            else if (next == '*')
                Parse_C_Comments();
            else {
                Unread_Char(next);
                Write_Token(SLASH_TOKEN);
            }
        } else if (int id = Symbol_Token_Table[c]; id != END_OF_FILE_TOKEN) {
            Write_Token(id);
        } else {
            Console_Print(stderr, "Error in %s line %d\n", State.Data_File->Name, State.Data_File->Line_Number);
            Console_Print(stderr, "Illegal character in input file, value is %02x\n", c);
        }
    }
    Count_Token();
}

/*
 * Turns band headers and rows into bytes and back. Each write builds its record in a Writer and
 * hands it to the file in one piece; each read fetches a known number of bytes with Read_Exactly,
 * then decodes them with a Reader. Both directions must name the fields in the same order, as
 * nothing in the file labels them. A reader of the file takes the header first, since its width is
 * needed to read the rows, then rows until End.
 */
#include "imagefiles/band_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Eight characters without a closing zero, so sizeof MAGIC is exactly the length in the file.
constexpr char MAGIC[8] = {'T', 'A', 'V', 'X', 'B', 'A', 'N', 'D'};
constexpr std::uint32_t VERSION = 1;
// More words than any command line gives, longer words than any option
// takes: a header beyond them is not a band file.
constexpr std::uint32_t MOST_WORDS = 4096;
constexpr size_t COLOUR_BYTES = 24;

// Splits numbers into bytes by shifting, lowest byte first, so the file is the same whatever the
// machine's byte order: U16 of 0x1234 appends 34, then 12.
class Writer {
  public:
    void U8(unsigned v) { Bytes.push_back(static_cast<unsigned char>(v)); }
    void U16(unsigned v)
    {
        for (int i = 0; i < 2; i++)
            U8((v >> (8 * i)) & 0xFF);
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            U8((v >> (8 * i)) & 0xFF);
    }
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    void F64(double d)
    {
        // Copies the bits rather than converting the value, so the double read back is exactly the
        // one written.
        std::uint64_t v = std::bit_cast<std::uint64_t>(d);
        for (int i = 0; i < 8; i++)
            U8(unsigned(v >> (8 * i)) & 0xFF);
    }
    void Rgb(const Colour &c)
    {
        F64(c.Red);
        F64(c.Green);
        F64(c.Blue);
    }
    void Put(std::FILE *file) const { std::fwrite(Bytes.data(), 1, Bytes.size(), file); }
    std::vector<unsigned char> Bytes;
};

// Decodes from bytes read whole; the caller has checked the length.
class Reader {
  public:
    // Borrows the bytes and checks no bounds: they must stay in place while it is used.
    explicit Reader(const unsigned char *bytes) : At(bytes) {}
    unsigned U8() { return *At++; }
    unsigned U16()
    {
        unsigned v = At[0] | unsigned(At[1]) << 8;
        At += 2;
        return v;
    }
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= std::uint32_t(At[i]) << (8 * i);
        At += 4;
        return v;
    }
    int I32() { return static_cast<int>(U32()); }
    double F64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; i++)
            v |= std::uint64_t(At[i]) << (8 * i);
        At += 8;
        return std::bit_cast<double>(v);
    }
    Colour Rgb()
    {
        Colour c{};
        c.Red = F64();
        c.Green = F64();
        c.Blue = F64();
        return c;
    }

  private:
    const unsigned char *At;
};

// Reads n bytes into bytes: Done, End before the first, Cut after it.
Band_Read Read_Exactly(std::FILE *file, std::vector<unsigned char> &bytes, size_t n, bool first = false)
{
    bytes.resize(n);
    // A length of zero counts as read, so an empty option word is not taken for the end of the
    // file.
    size_t got = n == 0 ? 0 : std::fread(bytes.data(), 1, n, file);
    if (got == n)
        return Band_Read::Done;
    // For the 8 bytes that open a row, none at all is End and 5 of them is Cut. Without first,
    // even none is Cut, because the record has already begun.
    return first && got == 0 ? Band_Read::End : Band_Read::Cut;
}

// Magic, version, five numbers, three single bytes, threshold and word count: 47 bytes.
constexpr size_t FIXED_HEADER = 8 + 4 + 5 * 4 + 3 + 8 + 4;

} // namespace

void Write_Band_Header(std::FILE *file, const Band_Header &h)
{
    Writer w;
    for (char c : MAGIC)
        w.U8(static_cast<unsigned char>(c));
    w.U32(VERSION);
    for (int v : {h.Width, h.Height, h.First, h.End, h.First_Row})
        w.I32(v);
    w.U8(static_cast<unsigned char>(h.Format));
    w.U8(h.Antialias);
    w.U8(h.Pixel_Streams);
    w.F64(h.Threshold);
    w.U32(static_cast<std::uint32_t>(h.Options.size()));
    for (const std::string &word : h.Options) {
        // The length has 16 bits, so a word must not exceed 65535 characters, or the reader would
        // lose its place.
        w.U16(static_cast<unsigned>(word.size()));
        for (char c : word)
            w.U8(static_cast<unsigned char>(c));
    }
    w.Put(file);
}

Band_Read Read_Band_Header(std::FILE *file, Band_Header &h)
{
    std::vector<unsigned char> bytes(FIXED_HEADER);
    size_t got = std::fread(bytes.data(), 1, FIXED_HEADER, file);
    // A file cut short in its header is a band file when what it holds
    // begins as one.
    if (got == 0 || std::memcmp(bytes.data(), MAGIC, std::min(got, sizeof MAGIC)) != 0)
        return Band_Read::Bad;
    if (got < FIXED_HEADER)
        return Band_Read::Cut;
    Reader r(bytes.data() + sizeof MAGIC);
    if (r.U32() != VERSION)
        return Band_Read::Bad;
    h = Band_Header{};
    h.Width = r.I32();
    h.Height = r.I32();
    h.First = r.I32();
    h.End = r.I32();
    h.First_Row = r.I32();
    h.Format = static_cast<char>(r.U8());
    // Kept as numbers until the check below, so that a byte other than 0 or 1 is refused instead
    // of passing for true.
    unsigned antialias = r.U8(), streams = r.U8();
    h.Antialias = antialias == 1;
    h.Pixel_Streams = streams == 1;
    h.Threshold = r.F64();
    std::uint32_t words = r.U32();
    // An anti-aliased band whose First is 100 must give 99 as its first row, a plain one 100. On
    // Bad, h has already been overwritten.
    if (h.Width < 1 || h.Width > MOST_BAND_PIXELS || h.Height < 1 || h.Height > MOST_BAND_PIXELS || h.First < 0 ||
        h.First >= h.End || h.End > h.Height || h.First_Row != h.First - (h.Antialias ? 1 : 0) || antialias > 1 ||
        streams > 1 || words > MOST_WORDS)
        return Band_Read::Bad;
    // From here bytes is reused for the words and its storage may move, so r must not be read
    // again.
    for (std::uint32_t i = 0; i < words; i++) {
        if (Band_Read got = Read_Exactly(file, bytes, 2); got != Band_Read::Done)
            return got;
        size_t length = Reader(bytes.data()).U16();
        if (Band_Read got = Read_Exactly(file, bytes, length); got != Band_Read::Done)
            return got;
        h.Options.emplace_back(bytes.begin(), bytes.end());
    }
    return Band_Read::Done;
}

void Write_Band_Row(std::FILE *file, const Band_Row &row)
{
    Writer w;
    // The exact size of the record: 640 colours and 10 supersamples take 8 + 15360 + 280 = 15648
    // bytes.
    w.Bytes.reserve(8 + row.Colours.size() * COLOUR_BYTES + row.Samples.size() * (4 + COLOUR_BYTES));
    w.I32(row.Line);
    w.U32(static_cast<std::uint32_t>(row.Samples.size()));
    for (const Colour &c : row.Colours)
        w.Rgb(c);
    for (size_t i = 0; i < row.Samples.size(); i++) {
        w.U32(static_cast<std::uint32_t>(row.Sample_X[i]));
        w.Rgb(row.Samples[i]);
    }
    w.Put(file);
}

Band_Read Read_Band_Row(std::FILE *file, int width, Band_Row &row)
{
    std::vector<unsigned char> bytes;
    if (Band_Read r = Read_Exactly(file, bytes, 8, true); r != Band_Read::Done)
        return r;
    Reader head(bytes.data());
    row.Line = head.I32();
    std::uint32_t samples = head.U32();
    // A column appears at most once, so there cannot be more samples than columns. Checking first
    // also bounds the memory asked for below.
    if (samples > std::uint32_t(width))
        return Band_Read::Bad;
    size_t n = size_t(width) * COLOUR_BYTES + size_t(samples) * (4 + COLOUR_BYTES);
    if (Band_Read r = Read_Exactly(file, bytes, n); r != Band_Read::Done)
        return r;
    Reader r(bytes.data());
    row.Colours.resize(size_t(width));
    for (Colour &c : row.Colours)
        c = r.Rgb();
    row.Sample_X.resize(samples);
    row.Samples.resize(samples);
    for (std::uint32_t i = 0; i < samples; i++) {
        // Compared unsigned, so a negative column fails as a huge one. With width 4, columns 1 and
        // 3 pass, while 1 and 1, or a 4, are Bad; the row is then partly filled.
        std::uint32_t x = r.U32();
        // Columns inside the picture, each once, in order.
        if (x >= std::uint32_t(width) || (i > 0 && int(x) <= row.Sample_X[i - 1]))
            return Band_Read::Bad;
        row.Sample_X[i] = int(x);
        row.Samples[i] = r.Rgb();
    }
    return Band_Read::Done;
}

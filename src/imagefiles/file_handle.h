// The output image file: one record of file state and a constant table of
// operations per format (Targa, dump, raw, PNG, OpenEXR). The same handles
// read a partly written file back so that an interrupted render can be
// continued.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/globals.h"
#include "scene/frame.h"

struct Image;
struct File_Handle;

enum { READ_MODE = 0, WRITE_MODE = 1, APPEND_MODE = 2 };

// A stdio stream with the stream buffer it was given; closing (or dropping)
// it flushes and closes the file before the buffer goes.
class Image_Stream {
  public:
    // Opens name with mode; with buffer_size above 0 the stream gets a full
    // buffer of that many bytes. False when the file or the buffer cannot
    // be had.
    bool Open(const std::string &name, const char *mode, int buffer_size);
    // False when what was written did not all reach the file: a write
    // failed before, or the last flush of the buffer fails here (a full
    // disk). True when nothing was open.
    bool Close();
    std::FILE *Get() const { return File.get(); }
    explicit operator bool() const { return File != nullptr; }

  private:
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    // Declared before File so that it is freed after the file is closed.
    std::unique_ptr<char[]> Buffer;
    std::unique_ptr<std::FILE, Closer> File;
};

struct File_Handle_Methods {
    const char *(*Default_File_Name)();
    // 1 on success, 0 on failure. In read mode the Targa and dump formats
    // store the file's size through width and height.
    int (*Open_File)(File_Handle *handle, const std::string &name, int &width, int &height,
                     int buffer_size, int mode);
    // Writes Width colours (each component 0 to 1) as the given line.
    void (*Write_Line)(File_Handle *handle, const Colour *line, int line_number);
    // 1 a line was read into line (Width colours) and its number stored,
    // 0 end of file before the line, -1 end of file or error inside it.
    int (*Read_Line)(File_Handle *handle, Colour *line, int &line_number);
    // Dump format only (null in the others): reads a dump file as a picture.
    void (*Read_Image)(Image *image, const char *name);
    // Closes the file(s); everything written is flushed first. False when
    // that failed for a file open for writing or appending.
    bool (*Close_File)(File_Handle *handle);
    // The format's name in messages, and the largest width and height its
    // files can hold: a picture beyond them is refused before it is
    // rendered.
    const char *Name;
    int Largest_Width, Largest_Height;
};

// What a format keeps beyond the fields of File_Handle (the PNG and OpenEXR
// writers and the lines they read back).
struct File_Format_State {
    virtual ~File_Format_State() = default;
};

struct File_Handle {
    const File_Handle_Methods *Methods = nullptr;
    std::string Filename;
    int Mode = 0;
    int Width = 0;
    int Height = 0;
    int Buffer_Size = 0;
    Image_Stream File;
    // Raw format: one file per colour.
    Image_Stream Red_File, Green_File, Blue_File;
    // Number of the next line that Read_Line reports (Targa and raw).
    int Line_Count = 0;
    // One line of file bytes, sized at open.
    std::vector<unsigned char> Line_Bytes;
    // Set by formats that store the colours before they are clipped to 0-1
    // (OpenEXR): the renderer then hands Write_Line those.
    bool Unclipped_Lines = false;
    std::unique_ptr<File_Format_State> Format_State;
};

extern const File_Handle_Methods Targa_File_Methods;
extern const File_Handle_Methods Dump_File_Methods;
extern const File_Handle_Methods Raw_File_Methods;

// Each prints "Cannot allocate memory for output file handle\n" on the error
// stream and returns null when the handle cannot be allocated.
std::unique_ptr<File_Handle> Get_Targa_File_Handle();
std::unique_ptr<File_Handle> Get_Dump_File_Handle();
std::unique_ptr<File_Handle> Get_Raw_File_Handle();

// Shared by the formats.
// A new handle on the format's operations; null (after the message above)
// when it cannot be allocated.
std::unique_ptr<File_Handle> New_File_Handle(const File_Handle_Methods &methods);
// Opens stream on name as bytes in the stdio mode of a handle mode ("rb",
// "wb" or "ab"), with a full buffer of buffer_size bytes when that is above
// 0. False for any other mode, or when the file or the buffer cannot be had.
bool Open_Image_Stream(Image_Stream &stream, const std::string &name, int mode, int buffer_size);
// The start of a one-file format's Open_File: the handle's mode and name
// set, no line read or written yet, its File opened on name
// (Open_Image_Stream). The file, or null when it cannot be opened.
std::FILE *Open_Handle_File(File_Handle *handle, const std::string &name, int mode, int buffer_size);
// A file rewritten whole beside the old one (part) put in place of it
// (name) when it was written; otherwise, or when it cannot be renamed, part
// is removed and the old file stays as it was. Whether it took the place.
bool Put_In_Place(const std::string &part, const std::string &name, bool written);
// A colour component (0 to 1) as the output gamma G (+g) encodes it:
// c^(1/G); c itself without one.
inline double Gamma_Encode(double c)
{
    if (Output_Gamma != 1.0 && c > 0.0)
        return std::pow(c, 1.0 / Output_Gamma);
    return c;
}
// A colour component (0 to 1) as its file byte: floor(c * 255), with an
// output gamma floor(c^(1/G) * 255).
inline unsigned char Colour_Byte(double c)
{
    // Out-of-range values cannot occur (the renderer clips); the guards only
    // keep the conversion defined.
    if (!(c > 0.0))
        return 0;
    if (c >= 1.0)
        return 255;
    return static_cast<unsigned char>(Gamma_Encode(c) * 255.0);
}
// A file byte as the colour it encodes (the read-back of a continued
// render): b / 255, with an output gamma (b / 255)^G.
inline double Byte_Colour(unsigned char b)
{
    if (Output_Gamma != 1.0)
        return std::pow(b / 255.0, Output_Gamma);
    return b / 255.0;
}

// Stores the handle's Mode, Filename, Width, Height and Buffer_Size and sizes
// Line_Bytes for bytes_per_pixel; false when that room cannot be had (the
// open then fails).
bool Set_Handle_State(File_Handle *handle, const std::string &name, int width, int height,
                      int buffer_size, int mode, int bytes_per_pixel);
// The state of a format that keeps one (PNG, OpenEXR) for an open in mode:
// a new one to read or write, the one the read open made to append (the
// lines read back go on in it); null when there is none or no memory.
template <class State> State *Open_Format_State(File_Handle *handle, int mode)
{
    if (mode != APPEND_MODE)
        handle->Format_State.reset(new (std::nothrow) State);
    return static_cast<State *>(handle->Format_State.get());
}
// The lines of a band (PNG and OpenEXR files record theirs) from first_line
// to the end of this render (Last_Line; no line below the picture's height
// is rendered), and at least the lines_read a continued file holds; 0 when
// that is no band or more lines than an int counts.
int Band_Rows(int first_line, int height, size_t lines_read = 0);
// Reads n bytes: 1 all read, 0 end of file before the first, -1 cut short.
int Read_Bytes(std::FILE *file, unsigned char *bytes, size_t n);
// After a line. When no buffer size was given, every finished line goes to
// the file at once: on this system the flush is enough, what it writes is
// in the file for any reader and stays there when the program is killed.
// (The close and reopen that systems with a file table of their own need,
// to make the file's length known, cost three more system calls a line
// here, and made writing the slowest part of a render on many threads.) A
// write that failed (a full disk) is "Error writing output file\n", exit
// code 1 after close_all, rather than a render that seems to succeed.
void Finish_Line_Write(Image_Stream &stream, int buffer_size);
// "Error writing output file\n": the stream is closed (so close_all does
// not report it again), then exit code 1 after close_all.
[[noreturn]] void Output_Write_Error(Image_Stream &stream);
// Little-endian 16-bit numbers.
void Put_Word(std::FILE *file, int value);
// 1 read, 0 end of file at the first byte, -1 at the second.
int Get_Word(std::FILE *file, int &value);

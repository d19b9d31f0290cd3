/*
 * Holds what the image formats share: opening and closing stdio streams with their own buffers,
 * setting up handles, sizing bands, and reading and writing small pieces of files. A format makes
 * its handle with New_File_Handle, opens a stream through Open_Image_Stream and records the
 * picture with Set_Handle_State. After a line, Finish_Line_Write flushes if need be and ends the
 * program through Output_Write_Error when the stream has failed.
 */
#include "imagefiles/file_handle.h"

#include <climits>
#include <filesystem>
#include <new>

#include "driver/console.h"
#include "driver/error.h"

bool Image_Stream::Open(const std::string &name, const char *mode, int buffer_size)
{
    Close();
    // Allocated before fopen, so that running out of memory cannot leave a file truncated by "wb".
    std::unique_ptr<char[]> buffer;
    if (buffer_size > 0) {
        buffer.reset(new (std::nothrow) char[size_t(buffer_size)]);
        if (!buffer)
            return false;
    }
    std::FILE *f = std::fopen(name.c_str(), mode);
    if (!f)
        return false;
    // setvbuf has to come before any other use of the stream. On failure f has no owner yet and is
    // closed by hand.
    if (buffer && std::setvbuf(f, buffer.get(), _IOFBF, size_t(buffer_size)) != 0) {
        std::fclose(f);
        return false;
    }
    Buffer = std::move(buffer);
    File.reset(f);
    return true;
}

bool Image_Stream::Close()
{
    bool written = true;
    if (std::FILE *f = File.release()) {
        // ferror is asked first because f is gone after fclose; fclose stands left of && so that
        // it runs even after an earlier error.
        written = !std::ferror(f);
        written = std::fclose(f) == 0 && written;
    }
    Buffer.reset();
    return written;
}

std::unique_ptr<File_Handle> New_File_Handle(const File_Handle_Methods &methods)
{
    std::unique_ptr<File_Handle> handle(new (std::nothrow) File_Handle);
    if (!handle) {
        Console_Print(stderr, "Cannot allocate memory for output file handle\n");
        return nullptr;
    }
    handle->Methods = &methods;
    return handle;
}

bool Open_Image_Stream(Image_Stream &stream, const std::string &name, int mode, int buffer_size)
{
    // Indexed by READ_MODE, WRITE_MODE and APPEND_MODE (0, 1, 2), so the order must match.
    static const char *const stdio_modes[] = {"rb", "wb", "ab"};
    if (mode < READ_MODE || mode > APPEND_MODE)
        return false;
    return stream.Open(name, stdio_modes[mode], buffer_size);
}

std::FILE *Open_Handle_File(File_Handle *handle, const std::string &name, int mode, int buffer_size)
{
    handle->Mode = mode;
    handle->Filename = name;
    handle->Line_Count = 0;
    if (!Open_Image_Stream(handle->File, name, mode, buffer_size))
        return nullptr;
    return handle->File.Get();
}

bool Set_Handle_State(File_Handle *handle, const std::string &name, int width, int height,
                      int buffer_size, int mode, int bytes_per_pixel)
{
    handle->Mode = mode;
    handle->Filename = name;
    handle->Width = width;
    handle->Height = height;
    handle->Buffer_Size = buffer_size;
    try {
        // 640 pixels of 3 bytes give 1920 zero bytes; OpenEXR passes 0 bytes per pixel and gets an
        // empty line.
        handle->Line_Bytes.assign(width > 0 ? size_t(width) * size_t(bytes_per_pixel) : 0, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

int Band_Rows(int first_line, int height, size_t lines_read)
{
    // With first_line 10, Last_Line 100 and height 50 this is 40 rows; if 45 lines were read back,
    // it becomes 45. The wider type keeps the subtraction from overflowing.
    long long rows = static_cast<long long>(Last_Line < height ? Last_Line : height) - first_line;
    if (rows < static_cast<long long>(lines_read))
        rows = static_cast<long long>(lines_read);
    return first_line < 0 || rows <= 0 || rows > INT_MAX ? 0 : int(rows);
}

int Read_Bytes(std::FILE *file, unsigned char *bytes, size_t n)
{
    if (n == 0)
        return 1;
    size_t got = std::fread(bytes, 1, n, file);
    if (got == n)
        return 1;
    return got == 0 ? 0 : -1;
}

void Finish_Line_Write(Image_Stream &stream, int buffer_size)
{
    if (!stream)
        return;
    if (buffer_size == 0)
        std::fflush(stream.Get());
    // The error flag stays set, so this also catches a failed fflush above or an earlier failed
    // write.
    if (std::ferror(stream.Get()))
        Output_Write_Error(stream);
}

void Output_Write_Error(Image_Stream &stream)
{
    Error_Print("Error writing output file\n");
    // Closed here, so that close_all does not report the failure twice.
    stream.Close();
    Fatal(1, true);
}

void Put_Word(std::FILE *file, int value)
{
    // Low byte first: 640 is written as 128, then 2, and Get_Word returns 128 + 256 * 2.
    std::fputc(value % 256, file);
    std::fputc((value / 256) % 256, file);
}

int Get_Word(std::FILE *file, int &value)
{
    int low = std::fgetc(file);
    if (low == EOF)
        return 0;
    int high = std::fgetc(file);
    if (high == EOF)
        return -1;
    value = low + 256 * high;
    return 1;
}

bool Put_In_Place(const std::string &part, const std::string &name, bool written)
{
    std::error_code error;
    // A stream still open on part stays valid after the rename, which lets the OpenEXR append go
    // on writing to it.
    if (written)
        std::filesystem::rename(part, name, error);
    if (!written || error) {
        std::filesystem::remove(part, error);
        return false;
    }
    return true;
}

#include "imagefiles/jpeg_image.h"

// jpeglib.h needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "imagefiles/image.h"
#include "imagefiles/picture_file.h"

namespace {

// libjpeg reports an error by calling error_exit, which must not return:
// it keeps the message and jumps back to the setjmp of the call that is
// running. Every function that calls libjpeg sets its own and keeps only
// plain data between the setjmp and the calls, so the jump passes over no
// destructor; C++ exceptions never pass through libjpeg.
struct Jpeg_Errors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX] = "";
};

[[noreturn]] void Jpeg_Error_Exit(j_common_ptr cinfo)
{
    auto *errors = reinterpret_cast<Jpeg_Errors *>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// Warnings (corrupt data, a file cut short) end the reading as errors do:
// libjpeg would go on and pad the picture with grey.
void Jpeg_Message(j_common_ptr cinfo, int level)
{
    if (level < 0)
        Jpeg_Error_Exit(cinfo);
}

struct Jpeg_Decoder {
    jpeg_decompress_struct Info;
    Jpeg_Errors Errors;
    bool Created = false;

    Jpeg_Decoder() = default;
    Jpeg_Decoder(const Jpeg_Decoder &) = delete;
    Jpeg_Decoder &operator=(const Jpeg_Decoder &) = delete;
    ~Jpeg_Decoder()
    {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
};

// The memory libjpeg may take for a picture beyond its lines (a
// progressive picture keeps every coefficient): more is an error rather
// than a request the system cannot meet.
constexpr long JPEG_MEMORY = 512L * 1024 * 1024;

bool Start_Decoding(Jpeg_Decoder &d, std::FILE *file)
{
    d.Info.err = jpeg_std_error(&d.Errors.Manager);
    d.Errors.Manager.error_exit = Jpeg_Error_Exit;
    d.Errors.Manager.emit_message = Jpeg_Message;
    if (setjmp(d.Errors.Jump))
        return false;
    jpeg_create_decompress(&d.Info);
    d.Created = true;
    d.Info.mem->max_memory_to_use = JPEG_MEMORY;
    jpeg_stdio_src(&d.Info, file);
    jpeg_read_header(&d.Info, TRUE);
    d.Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.Info);
    return true;
}

bool Decode_Line(Jpeg_Decoder &d, unsigned char *line)
{
    if (setjmp(d.Errors.Jump))
        return false;
    JSAMPROW rows[1] = {line};
    // A stdio source never suspends: a line or an error.
    if (jpeg_read_scanlines(&d.Info, rows, 1) != 1) {
        std::snprintf(d.Errors.Message, sizeof d.Errors.Message, "a line is missing");
        return false;
    }
    return true;
}

std::string Decode(Image *image, const char *name, std::FILE *file)
{
    Jpeg_Decoder d;
    if (!Start_Decoding(d, file))
        return Unreadable_Picture("JPEG", name, d.Errors.Message);
    const size_t width = d.Info.output_width, height = d.Info.output_height;
    if (d.Info.output_components != 3)
        return Unreadable_Picture("JPEG", name, "a kind of picture tavix does not read");
    if (!Picture_Fits_Budget(3.0 * double(width) * double(height)))
        return Unreadable_Picture("JPEG", name, "the picture is larger than the memory for the scene");

    const char *failure = nullptr;
    try {
        image->Start_Rows(int32_t(width), int32_t(height), 3 * height);
        image->Colour_Map_Size = 0;
        image->Image_Colour_Map.clear();
        std::vector<unsigned char> line(3 * width);
        for (size_t y = 0; y < height && failure == nullptr; y++) {
            if (!Decode_Line(d, line.data())) {
                failure = d.Errors.Message;
                break;
            }
            for (size_t c = 0; c < 3; c++) {
                unsigned char *row = image->New_Row(3 * y + c);
                for (size_t x = 0; x < width; x++)
                    row[x] = line[3 * x + c];
            }
        }
    } catch (const std::bad_alloc &) {
        failure = "not enough memory for the picture";
    }
    return failure == nullptr ? std::string() : Picture_Failure(image, "JPEG", name, failure);
}

} // namespace

std::string Read_Jpeg_Image(Image *image, const char *name) { return Read_Picture_File(image, "JPEG", name, Decode); }

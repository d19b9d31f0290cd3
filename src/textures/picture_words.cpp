/*
 * Finds the reader for a PNG or JPEG word from a small table, or nullptr, then passes it the file
 * name that follows and turns a non-empty message from it into a scene error.
 */
#include "textures/picture_words.h"

#include "imagefiles/jpeg_image.h"
#include "imagefiles/png_image.h"
#include "language/parse.h"

Picture_Reader Named_Picture_Reader()
{
    static const struct {
        const char *Word;
        Picture_Reader Reader;
    } formats[] = {{"PNG", Read_Png_Image}, {"JPEG", Read_Jpeg_Image}};
    for (const auto &f : formats)
        if (Addition_Word(f.Word))
            return f.Reader;
    return nullptr;
}

void Read_Named_Picture(Picture_Reader reader, Image *image)
{
    Get_Token();
    if (Token.Token_Id != STRING_TOKEN)
        Parse_Error(STRING_TOKEN);
    std::string message = reader(image, Token.Text);
    if (!message.empty())
        Error(message.c_str());
}

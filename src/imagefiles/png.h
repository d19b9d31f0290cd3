// PNG output (+fp): 8-bit RGB, the same pixel values as the Targa.
//
// Layout, chosen so that a killed render keeps every finished line and a
// continued one ends byte for byte as an uninterrupted render:
//  - the signature and the header chunks (IHDR; for a band of a larger
//    picture oFFs with the band's first line as y offset in pixels and a
//    tEXt "Picture height" with the whole picture's height; gAMA with +g);
//  - one IDAT chunk per line: the line (filter byte 0, then red, green,
//    blue per pixel) deflated into the one zlib stream of the picture and
//    ended with a sync flush, so each chunk holds every bit of its line;
//  - when every line is written, an IDAT with the end of the zlib stream,
//    then IEND.
// Reading back (+c) takes the lines libpng decodes whole; the append open
// writes the header and those lines again through a fresh stream (the same
// bytes when the file was written this way), so the appended lines follow
// the same stream. A file of another layout is replaced by the rewritten
// one (written beside it, then renamed over it).
#pragma once

#include "imagefiles/file_handle.h"

std::unique_ptr<File_Handle> Get_Png_File_Handle();

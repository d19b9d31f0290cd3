// OpenEXR output (+fe): a scanline file of 32-bit float red, green and
// blue, the colours as the renderer computed them, before they are clipped
// to 0-1 (the handle asks the renderer for those), with no output gamma.
//
// The display window is the whole picture, the data window the lines this
// render writes (a band of the picture with +s/+e). Each line is a chunk of
// its own (ZIP compression of single lines), written and flushed as it is
// finished; the line offset table at the start is filled in when the file
// is closed, so a killed render leaves a file whose table is empty, which
// OpenEXR reads by walking the chunks.
//
// Continuing (+c), only a file whose header is the one this format writes:
// the lines OpenEXR reads whole from the file are read back; the append
// open writes a new file beside it with the header of the band now
// rendered and those lines (their floats exactly), renames it over the old
// one and appends the rest to it: the continued file is byte for byte the
// file an uninterrupted render writes.
#pragma once

#include "imagefiles/file_handle.h"

std::unique_ptr<File_Handle> Get_Exr_File_Handle();

// The Assimp library's part of reading a model file (shapes/mesh_file.cpp):
// the import and the triangles taken from it, built as a module of the
// program's own (driver/modules.h) so that only scenes with a MESH load the
// library. The reading's checks and messages stay in the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class Mesh_Import_Result { Read, Not_Read, Too_Many_Triangles };

struct Mesh_Import {
    // Reads the model file at path: its faces of three corners (the library
    // cuts bigger ones into triangles; points and lines are left out), each
    // corner a number in corners of a vertex of points (x, y, z), each
    // different vertex held once. With file_normals, when every mesh of the
    // file has vertex normals, vertices are told apart by their normals too,
    // which are kept in normals, and normals_taken is set. Not_Read gives
    // the library's reason in why. A failed allocation is std::bad_alloc.
    Mesh_Import_Result (*Read)(const char *path, bool file_normals, std::vector<float> &points,
                               std::vector<float> &normals, std::vector<uint32_t> &corners, bool &normals_taken,
                               std::string &why);
};

#define TAVIX_MESH_MODULE "libtavix_mesh.so"
#define TAVIX_MESH_ENTRY "Tavix_Mesh_Import"
extern "C" const Mesh_Import *Tavix_Mesh_Import();

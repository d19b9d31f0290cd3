// The mesh: the triangles of a model file (Wavefront OBJ, PLY, STL, glTF
// and the other formats the Assimp library reads) as one shape, indexed
// inside by a tree of the object index's kind (its builder and its walk),
// and its MESH block. A mesh holds its points once
// however many triangles share them, in single precision as the library
// reads them; each triangle is tested in double precision as a TRIANGLE
// with those corners is, and a smooth mesh gives the normals of a
// SMOOTH_TRIANGLE. Copies share the points and the index and differ only
// in their transformation: the ray is carried into the file's space.
//
// Like a triangle, a mesh contains no point. Unlike one, it has no inverse:
// a surface of many triangles has no inside to exchange (as a height field
// has none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/bvh.h"
#include "scene/frame.h"

struct Mesh_Data {
    std::vector<float> Points;     // x, y, z of each vertex
    std::vector<float> Normals;    // the same for each vertex of a smooth mesh; empty otherwise
    std::vector<uint32_t> Corners; // three vertices a triangle, in the order of the index's leaves
    // The index over the triangles: the object index's tree, its ids the
    // triangles' places in Corners.
    Bvh Tree;
    Bvh_Box Box; // of every triangle
};

struct Mesh : Shape {
    const Mesh_Data *Data; // shared by every copy
    // The file's space to the scene; none until the first change.
    Transformation *Space;
};

extern const Method_Table Mesh_Methods;

// Makes the index over the triangles of data.Corners; triangles that span
// no area (as a TRIANGLE's degenerate test says) or whose points are not
// all numbers are dropped; the others are put in the order of the leaves.
void Build_Mesh_Index(Mesh_Data &data);

// Reads the model file found as name along the library paths: its faces
// cut into triangles, vertices at one place (and, when smooth, with one
// normal) held once, then indexed. A smooth mesh takes the file's vertex
// normals; where the file has none (an STL file's are its faces'), each
// vertex gets the mean of the normals of the triangles around it. A file
// that cannot be found, read or that holds no triangle is a parse error
// that names it and says why.
Mesh_Data *Read_Mesh_File(const char *name, bool smooth);

Mesh *Get_Mesh_Shape();
// Called after MESH; reads up to and including END_MESH.
Shape *Parse_Mesh();

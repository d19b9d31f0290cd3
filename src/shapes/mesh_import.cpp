// The Assimp library's part of reading a model file: see mesh_import.h.
#include "shapes/mesh_import.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>

namespace {

// The vertices of the file, each different one held once: a table of their
// numbers, open addressing on the bits of their floats.
class Vertex_Table {
  public:
    // width: 3 for a point, 6 for a point with its normal.
    Vertex_Table(size_t most, int width, std::vector<float> &points, std::vector<float> &normals)
        : Width(width), Points(points), Normals(normals)
    {
        // The size is a power of two, so Number can wrap with a mask, and at least twice most, so
        // at least half the slots stay empty and every probe ends. With most = 100 it doubles from
        // 16 to 256.
        size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        Slots.assign(size, EMPTY);
    }

    // Gives the number of the vertex, adding it to the arrays when it is new. Vertices match bit
    // for bit, so 0.0 and -0.0 stay two vertices, and a NaN matches one with the same bits.
    uint32_t Number(const float *point, const float *normal)
    {
        float key[6];
        std::memcpy(key, point, 3 * sizeof(float));
        if (Width == 6)
            std::memcpy(key + 3, normal, 3 * sizeof(float));
        uint64_t hash = 1469598103934665603ull;
        for (int k = 0; k < Width; k++) {
            uint32_t bits;
            std::memcpy(&bits, &key[k], sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        // A product's low bits depend only on low bits, and round coordinates such as 1.0 and 2.0
        // have zeros there. Folding the high bits down lets them reach the mask.
        hash ^= hash >> 29;
        size_t mask = Slots.size() - 1;
        for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
            uint32_t number = Slots[slot];
            if (number == EMPTY) {
                // The number is the vertex's place in Points. Normals grows in the same step, so
                // one number serves both arrays.
                number = uint32_t(Points.size() / 3);
                Slots[slot] = number;
                Points.insert(Points.end(), key, key + 3);
                if (Width == 6)
                    Normals.insert(Normals.end(), key + 3, key + 6);
                return number;
            }
            if (std::memcmp(&Points[3 * size_t(number)], key, 3 * sizeof(float)) == 0 &&
                (Width == 3 || std::memcmp(&Normals[3 * size_t(number)], key + 3, 3 * sizeof(float)) == 0))
                return number;
        }
    }

  private:
    static constexpr uint32_t EMPTY = 0xffffffffu;
    int Width;
    std::vector<float> &Points, &Normals;
    std::vector<uint32_t> Slots;
};

// The scene's faces of three corners.
Mesh_Import_Result Take_Triangles(const aiScene &scene, bool file_normals, std::vector<float> &points,
                                  std::vector<float> &normals, std::vector<uint32_t> &corners)
{
    size_t vertices = 0, triangles = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; m++) {
        vertices += scene.mMeshes[m]->mNumVertices;
        triangles += scene.mMeshes[m]->mNumFaces;
    }
    // Checked before anything is reserved. It also keeps each vertex number below EMPTY, which
    // would otherwise read as a free slot.
    if (3 * triangles >= 0xffffffffull || vertices >= 0xffffffffull)
        return Mesh_Import_Result::Too_Many_Triangles;
    Vertex_Table table(vertices, file_normals ? 6 : 3, points, normals);
    corners.reserve(3 * triangles);
    for (unsigned m = 0; m < scene.mNumMeshes; m++) {
        const aiMesh &mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; f++) {
            const aiFace &face = mesh.mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            for (int k = 0; k < 3; k++) {
                // Indices count within their own mesh, while the numbers from the table run across
                // all of them. A vertex that no triangle uses is never added.
                unsigned v = face.mIndices[k];
                const aiVector3D &p = mesh.mVertices[v];
                const float point[3] = {p.x, p.y, p.z};
                float normal[3] = {0.0f, 0.0f, 0.0f};
                if (file_normals) {
                    normal[0] = mesh.mNormals[v].x;
                    normal[1] = mesh.mNormals[v].y;
                    normal[2] = mesh.mNormals[v].z;
                }
                corners.push_back(table.Number(point, normal));
            }
        }
    }
    return Mesh_Import_Result::Read;
}

Mesh_Import_Result Read(const char *path, bool file_normals, std::vector<float> &points, std::vector<float> &normals,
                        std::vector<uint32_t> &corners, bool &normals_taken, std::string &why)
{
    Assimp::Importer importer;
    // Pre-transforming applies the node transformations to the vertices, so the meshes can be read
    // as a flat list without walking the node tree. The importer owns the scene, so all that is
    // needed is copied out before it goes.
    const aiScene *scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    if (scene == nullptr) {
        why = importer.GetErrorString();
        return Mesh_Import_Result::Not_Read;
    }
    // One mesh without normals turns them off for the whole file, because the table has a single
    // width and mNormals is null in such a mesh.
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
        file_normals = file_normals && scene->mMeshes[m]->HasNormals();
    normals_taken = file_normals;
    return Take_Triangles(*scene, file_normals, points, normals, corners);
}

const Mesh_Import Import = {Read};

} // namespace

// C linkage keeps the symbol's name plain, so that it matches TAVIX_MESH_ENTRY when looked up by
// name, and the visibility keeps it exported from the module.
extern "C" [[gnu::visibility("default")]] const Mesh_Import *Tavix_Mesh_Import() { return &Import; }

// Reading a mesh from a model file through the Assimp library.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "driver/options.h"
#include "language/parse.h"
#include "scene/arena.h"
#include "scene/vector.h"
#include "shapes/mesh.h"

namespace {

[[noreturn]] void Mesh_Error(const char *name, const std::string &why)
{
    std::string message = std::string("Cannot read mesh file ") + name + ": " + why + "\n";
    Error(message.c_str());
}

// The vertices of the file, each different one held once: a table of their
// numbers, open addressing on the bits of their floats.
class Vertex_Table {
  public:
    // width: 3 for a point, 6 for a point with its normal.
    Vertex_Table(size_t most, int width, std::vector<float> &points, std::vector<float> &normals)
        : Width(width), Points(points), Normals(normals)
    {
        size_t size = 16;
        while (size < 2 * most)
            size *= 2;
        Slots.assign(size, EMPTY);
    }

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
        hash ^= hash >> 29;
        size_t mask = Slots.size() - 1;
        for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
            uint32_t number = Slots[slot];
            if (number == EMPTY) {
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

// The normal of each vertex: the mean of the unit normals of the triangles
// around it (the triangles' winding gives their side).
void Compute_Normals(Mesh_Data &data)
{
    std::vector<double> sums(data.Points.size(), 0.0);
    auto point = [&data](uint32_t v) {
        const float *p = &data.Points[3 * size_t(v)];
        return Vector{p[0], p[1], p[2]};
    };
    for (size_t t = 0; 3 * t < data.Corners.size(); t++) {
        const uint32_t *c = &data.Corners[3 * t];
        Vector n = VCross(VSub(point(c[1]), point(c[0])), VSub(point(c[2]), point(c[0])));
        double length = VLength(n);
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        for (int k = 0; k < 3; k++) {
            double *sum = &sums[3 * size_t(c[k])];
            sum[0] += n.x / length;
            sum[1] += n.y / length;
            sum[2] += n.z / length;
        }
    }
    data.Normals.resize(sums.size());
    for (size_t i = 0; i < sums.size(); i += 3) {
        double length = std::sqrt(sums[i] * sums[i] + sums[i + 1] * sums[i + 1] + sums[i + 2] * sums[i + 2]);
        for (int k = 0; k < 3; k++)
            data.Normals[i + size_t(k)] = length > 0.0 ? float(sums[i + size_t(k)] / length) : 0.0f;
    }
}

bool Ends_With_Stl(const std::string &name)
{
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    for (char &c : end)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return end == ".stl";
}

// The file's faces of three corners (the library cuts bigger ones into
// triangles, and points and lines are left out).
// file_normals: the vertices are told apart by their normals too, which
// are kept.
void Take_Triangles(const aiScene &scene, bool file_normals, Mesh_Data &data, const char *name)
{
    size_t vertices = 0, triangles = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; m++) {
        vertices += scene.mMeshes[m]->mNumVertices;
        triangles += scene.mMeshes[m]->mNumFaces;
    }
    if (3 * triangles >= 0xffffffffull || vertices >= 0xffffffffull)
        Mesh_Error(name, "more triangles than a mesh holds");
    Vertex_Table table(vertices, file_normals ? 6 : 3, data.Points, data.Normals);
    data.Corners.reserve(3 * triangles);
    for (unsigned m = 0; m < scene.mNumMeshes; m++) {
        const aiMesh &mesh = *scene.mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; f++) {
            const aiFace &face = mesh.mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            for (int k = 0; k < 3; k++) {
                unsigned v = face.mIndices[k];
                const aiVector3D &p = mesh.mVertices[v];
                const float point[3] = {p.x, p.y, p.z};
                float normal[3] = {0.0f, 0.0f, 0.0f};
                if (file_normals) {
                    normal[0] = mesh.mNormals[v].x;
                    normal[1] = mesh.mNormals[v].y;
                    normal[2] = mesh.mNormals[v].z;
                }
                data.Corners.push_back(table.Number(point, normal));
            }
        }
    }
}

} // namespace

Mesh_Data *Read_Mesh_File(const char *name, bool smooth)
{
    std::string path;
    errno = 0;
    File_Ptr file = Locate_File(name, "rb", &path);
    if (!file) {
        int reason = errno;
        std::string message = std::string("Cannot open mesh file ") + name + ": " +
                              (reason != 0 ? std::strerror(reason) : "not a file") + "\n";
        Error(message.c_str());
    }
    file.reset();
    // The library reads the whole file at once: an endless one (a pipe, a
    // device) never ends.
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed))
        Mesh_Error(name, "not a regular file");
    if (std::filesystem::file_size(path, failed) > Largest_Input_File)
        Mesh_Error(name, "larger than " + std::to_string(Largest_Input_File) + " bytes");

    try {
        Mesh_Data *data = Scene_New<Mesh_Data>();
        {
            Assimp::Importer importer;
            const aiScene *scene =
                importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices);
            if (scene == nullptr)
                Mesh_Error(name, importer.GetErrorString());
            // An STL file's normals are its faces'.
            bool file_normals = smooth && !Ends_With_Stl(path);
            for (unsigned m = 0; m < scene->mNumMeshes; m++)
                file_normals = file_normals && scene->mMeshes[m]->HasNormals();
            Take_Triangles(*scene, file_normals, *data, name);
            if (smooth && !file_normals)
                Compute_Normals(*data);
        }
        Build_Mesh_Index(*data);
        if (data->Corners.empty())
            Mesh_Error(name, "no triangles in it");
        data->Points.shrink_to_fit();
        data->Normals.shrink_to_fit();
        return data;
    } catch (const std::bad_alloc &) {
        Error("Cannot allocate mesh");
    }
}

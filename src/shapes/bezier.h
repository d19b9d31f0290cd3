// The bicubic patch: a 4 by 4 net of control points, rendered as flat
// triangles by one of five methods that trade memory against time (the
// first number of its BICUBIC_PATCH block):
//   0  grid evaluated per ray            3  stored subdivision tree
//   1  stored grid, flat normals         4  stored grid, smooth normals
//   2  subdivision per ray
// A patch has no inside.
#pragma once

#include <vector>

#include "scene/frame.h"
#include "scene/render_thread.h"

// One node of the subdivision tree (method 3), kept in the patch's
// Node_Tree array with the root at index 0.
struct Bezier_Node {
    int Node_Type; // BEZIER_INTERIOR_NODE or BEZIER_LEAF_NODE
    Vector Center; // sphere around the node's 16 control points
    double Radius_Squared;
    int Count; // interior: 2 or 4 children
    // Interior: index in Node_Tree of the first of Count consecutive
    // children. Leaf: index in Tree_Vertices of its four corners [0][0],
    // [0][3], [3][3], [3][0].
    int Data;
};

enum { BEZIER_INTERIOR_NODE = 0, BEZIER_LEAF_NODE = 1 };

typedef Vector Control_Net[4][4];

struct Bicubic_Patch : Shape {
    int Patch_Type;
    // Methods 0, 1, 4: grid steps in u and v. Methods 2, 3: the depth limits
    // of halving in v (U_Steps) and in u (V_Steps).
    int U_Steps, V_Steps;
    Control_Net Control_Points; // [i][j]: u runs along i, v along j
    Vector Bounding_Center;
    double Bounding_Radius_Squared;
    double Flatness_Value;

    // Which of the render thread's hit tables belongs to this patch (see
    // Patch_Hit_Table below).
    int Hit_Table_Number;

    // Methods 1 and 4 (and any other method number): U_Steps + 1 rows of
    // V_Steps + 1 points, row-major. The two triangles of cell (i, j) keep
    // their planes at [i][2j] and [i][2j + 1] of rows of 2 (V_Steps + 1);
    // an all-zero normal marks a degenerate triangle.
    std::vector<Vector> Interpolated_Grid;
    std::vector<Vector> Interpolated_Normals;
    std::vector<Vector> Smooth_Normals; // method 4 only
    std::vector<double> Interpolated_D;

    // Method 3.
    std::vector<Bezier_Node> Node_Tree;
    std::vector<Vector> Tree_Vertices;
};

// The hits a patch recorded for its normal change while rendering, so they
// are not kept in the patch record (which every render thread shares): each
// thread has its own table per patch (Patch_Hit_Table, in the thread's
// record, scene/render_thread.h).

// This thread's table of the patch (made, empty, when the thread first
// meets a patch it has no table for).
Patch_Hit_Table &Hit_Table_Of(const Bicubic_Patch *patch);
// Makes this thread's tables for every patch made so far, so that a render
// thread that calls it before its first ray never allocates while tracing.
// The thread that reads the scene has them already.
void Prepare_Patch_Hit_Tables();

extern const Method_Table Bicubic_Patch_Methods;

bool All_Bicubic_Patch_Intersections(Item *shape, Ray *ray, Priority_Queue *queue);
// A patch has no inside.
bool Inside_Bicubic_Patch(const Vector &point, Item *shape);
// The normal recorded with the point by this pixel's rays; <1, 0, 0> for an
// unknown point.
void Bicubic_Patch_Normal(Vector &result, Item *shape, const Vector &point);
// The copy builds its own grid or tree.
Item *Copy_Bicubic_Patch(Item *shape);
void Translate_Bicubic_Patch(Item *shape, const Vector &v);
void Rotate_Bicubic_Patch(Item *shape, const Vector &v);
void Scale_Bicubic_Patch(Item *shape, const Vector &v);
// Does nothing: a patch has no inside to exchange.
void Invert_Bicubic_Patch(Item *shape);

// The bounding sphere and whatever the method keeps (grid or tree), from
// the control points.
void Precompute_Patch_Values(Bicubic_Patch *patch);

// The surface point and the (unscaled) cross product of the unit tangents
// at (u, v).
Vector Patch_Point(const Bicubic_Patch *patch, double u, double v);
Vector Patch_Normal_At(const Bicubic_Patch *patch, double u, double v);

Bicubic_Patch *Get_Bicubic_Patch_Shape();
// Called after BICUBIC_PATCH; reads up to and including END_BICUBIC.
Shape *Parse_Bicubic_Patch();

// Constructive solid geometry: unions and intersections of shapes. A
// difference is built by the parser as an intersection with inverted members.
#pragma once

#include "scene/frame.h"

extern const Method_Table CSG_Union_Methods;
extern const Method_Table CSG_Intersection_Methods;

bool All_CSG_Union_Intersections(Item *csg, Ray *ray, Priority_Queue *queue);
bool All_CSG_Intersect_Intersections(Item *csg, Ray *ray, Priority_Queue *queue);
bool Inside_CSG_Union(const Vector &point, Item *csg);
bool Inside_CSG_Intersection(const Vector &point, Item *csg);
// Members are copied; their Parent_Object is left for Set_CSG_Parents.
Item *Copy_CSG(Item *csg);
void Translate_CSG(Item *csg, const Vector &v);
void Rotate_CSG(Item *csg, const Vector &v);
void Scale_CSG(Item *csg, const Vector &v);
// A union becomes an intersection of inverted members, and back.
void Invert_CSG(Item *csg);

// Makes object the Parent_Object of every member, at every depth.
void Set_CSG_Parents(CSG *csg, Object_Core *object);

// All links empty; Methods and Type are the caller's to set.
CSG *Get_CSG_Shape();
CSG *Get_CSG_Union();
CSG *Get_CSG_Intersection();

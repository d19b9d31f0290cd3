// Basic and composite objects: bounding, clipping and the nearest-hit
// operation every method table shares.
#pragma once

#include <optional>

#include "scene/frame.h"

extern const Method_Table Basic_Object_Methods;
extern const Method_Table Composite_Methods;

// Slot 1 of every table: the first entry of a fresh queue filled by the
// item's All_Intersections_Method.
std::optional<Intersection> Object_Intersect(Item *item, Ray *ray);

bool All_Object_Intersections(Item *object, Ray *ray, Priority_Queue *queue);
bool All_Composite_Intersections(Item *object, Ray *ray, Priority_Queue *queue);
bool Inside_Basic_Object(const Vector &point, Item *object);
bool Inside_Composite_Object(const Vector &point, Item *object);
Item *Copy_Basic_Object(Item *object);
Item *Copy_Composite_Object(Item *object);
void Translate_Basic_Object(Item *object, const Vector &v);
void Rotate_Basic_Object(Item *object, const Vector &v);
void Scale_Basic_Object(Item *object, const Vector &v);
void Translate_Composite_Object(Item *object, const Vector &v);
void Rotate_Composite_Object(Item *object, const Vector &v);
void Scale_Composite_Object(Item *object, const Vector &v);
void Invert_Basic_Object(Item *object);
void Invert_Composite_Object(Item *object);

// Object_Texture starts as Default_Texture.
Object *Get_Object();
Composite_Object *Get_Composite_Object();

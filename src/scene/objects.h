// Basic and composite objects: bounding, clipping and the nearest-hit
// operation every method table shares.
#pragma once

#include <cstddef>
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

// Object_Texture starts as Default_Texture: a full object record with
// nothing in it yet, as a value (New_Object) or in the scene's records.
Object New_Object();
Object *Get_Object();
// A copy of the object (either form) as a full record, in copy: for a block
// that goes on to change it (see Keep_Object).
void Copy_Object_Into(Object &copy, Object_Core *source);
// The record an object block read into read (a full record that is not
// among the scene's) is kept in: of its own size when the object is plain
// (Object_Core, Form 1), a full one otherwise. Its shapes that named read
// as their parent name the kept record.
Object_Core *Keep_Object(Object &read);
// The bytes the scene's records give an object record of object's form.
size_t Object_Record_Bytes(const Object_Core *object);
Composite_Object *Get_Composite_Object();

/*
 * Creates, copies and transforms the optional light record of an object. Objects without one are
 * left alone by the copy and transform functions; only Light_Extras_Of makes it on demand.
 */
#include "scene/light_source.h"

#include "scene/arena.h"
#include "scene/matrices.h"
#include "scene/vector.h"

Light_Extras *Light_Extras_Of(Object *object)
{
    if (object->Light_Extra == nullptr) {
        Light_Extras *extras = Allocate_Record<Light_Extras>("Cannot allocate light source");
        *extras = Light_Extras{};
        extras->Size1 = extras->Size2 = 1;
        // Has no effect until a Fade_Distance is given.
        extras->Fade_Power = 2.0;
        object->Light_Extra = extras;
    }
    return object->Light_Extra;
}

void Copy_Light_Extras(Object *copy)
{
    if (copy->Light_Extra == nullptr)
        return;
    // Until here the copy's pointer still refers to the source's record, which is read for the
    // values and then replaced.
    Light_Extras *own = Allocate_Record<Light_Extras>("Cannot allocate light source");
    *own = *copy->Light_Extra;
    copy->Light_Extra = own;
}

void Translate_Light_Extras(Object *object, const Vector &v)
{
    // The axes are offsets from the light's centre, so moving the light leaves them unchanged.
    if (Light_Extras *e = object->Light_Extra)
        e->Point_At = VAdd(e->Point_At, v);
}

void Rotate_Light_Extras(Object *object, const Transformation &rotation)
{
    if (Light_Extras *e = object->Light_Extra) {
        MTransformVector(e->Point_At, e->Point_At, rotation);
        // The transform also adds the translation row, which is zero for a pure rotation, so the
        // axes keep their length.
        MTransformVector(e->Axis1, e->Axis1, rotation);
        MTransformVector(e->Axis2, e->Axis2, rotation);
    }
}

void Scale_Light_Extras(Object *object, const Vector &v)
{
    if (Light_Extras *e = object->Light_Extra) {
        e->Point_At = VEvaluate(e->Point_At, v);
        e->Axis1 = VEvaluate(e->Axis1, v);
        e->Axis2 = VEvaluate(e->Axis2, v);
    }
}

#include "scene/arena.h"

Scene_Arena &Scene_Records()
{
    static Scene_Arena arena;
    return arena;
}

// Linear tweens as tasks: start them on the component that owns the animation, so they die with it.
//   StartCoroutine(Tween::Move(obj, target, 0.3f));
#pragma once

#include <functional>

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv::Tween {

// Calls `set` every frame with a value going linearly from `from` to `to` over `seconds`, ending exactly on `to`.
Task Value(float from, float to, float seconds, std::function<void(float)> set);
// Moves the object's world position linearly to `to`; stops early if the object goes away.
Task Move(ObjectRef obj, Vec2 to, float seconds);
// Moves the object's local position linearly to `to`.
Task MoveLocal(ObjectRef obj, Vec2 to, float seconds);
// Scales the object linearly to `to`.
Task Scale(ObjectRef obj, Vec2 to, float seconds);
// Fades a CanvasGroup on the object (added when missing) to `alpha`.
Task Fade(ObjectRef obj, float alpha, float seconds);

}  // namespace rv::Tween

#pragma once
// Whether the desktop asks applications to leave out animations. Read each
// time an animation, a reveal or a flicker would start.
//
// The answer comes from, in order: an override set by tests; the
// QUORVANE_REDUCE_MOTION environment variable ("1" or "0"); KDE's
// "AnimationDurationFactor" of 0 in kdeglobals; GNOME's
// "enable-animations" switched off, read through the desktop settings
// portal (kept current by the portal's change signal).

#include <optional>

bool QVReduceMotion();

// Forces the answer (tests); std::nullopt returns to the desktop's.
// Main thread only.
void QVSetReduceMotionOverride(std::optional<bool> reduce);

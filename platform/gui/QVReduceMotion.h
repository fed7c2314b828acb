#pragma once
// Whether the desktop asks programs to reduce motion: GNOME's
// "enable-animations" set to false, or KDE's AnimationDurationFactor set
// to 0. Views ask each time an animation, a flicker or a scrolling label
// would start, and show the end state instead when this holds.
//
// Never blocks: the GNOME setting is read by a background `gsettings`
// process, its output taken as the event loop finds it, and its answer kept
// for the next calls (a read still running as the application object goes
// is killed then); KDE's is a small file read on the spot.

#include <optional>

bool QVReduceMotion();

// For tests: a fixed answer in place of the desktop's (nullopt restores the
// desktop's answer).
void QVSetReduceMotionOverride(std::optional<bool> reduce);

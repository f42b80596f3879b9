#pragma once
// The fourteen overwrite methods in their fixed order; the position is the method index that
// the method dialog returns and the profile keeps. The default method lives in the profile under
// "Delete Type"/"Type".

#include <memory>
#include <vector>

#include "platform/desktop/Profile.h"
#include "wiper/engine/methods/CWipeMethod.h"

inline constexpr int kWipeMethodCount = 14;
inline constexpr int kDefaultWipeMethod = 2;  // Zero Write

// One object of every method, in index order; names in the language of the resources in force.
std::vector<std::unique_ptr<CWipeMethod>> CreateWipeMethods();

// The stored default method: 2 when none is stored, 0 for a stored value outside 0 to 13.
int LoadDefaultMethod(platform::Profile& profile);
// Stores an index of the table as the default; false for any other index (nothing is written)
// or when the profile cannot be written.
bool StoreDefaultMethod(platform::Profile& profile, int index);

#pragma once
// The medium a device of the recovery program reads (see platform/devices/MediumIdentity.h for
// the medium checks).

#include "platform/devices/MediumIdentity.h"

#include <optional>

class TDevice;

// The medium a device reads; empty when it cannot be found out (a closed image, a device the
// namespace of this system does not map).
std::optional<TMediumIdentity> MediumIdentityOf(const TDevice& device);

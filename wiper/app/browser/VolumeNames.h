#pragma once
// The names the user knows a removable volume by, in the language of the resources in force:
// its label, or "Removable Disk", followed by its mount point in brackets. GUI thread.
#include <QString>

#include "platform/devices/RemovableVolumes.h"

QString VolumeDisplayName(const platform::RemovableVolume& volume);

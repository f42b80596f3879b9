#pragma once
// A removable volume as the My Computer listing of the browser view shows it, and the source of
// that list (the mounted removable volumes of the machine).

#include <QString>
#include <functional>
#include <vector>

struct BrowserVolume {
    QString displayName;  // column 0, as the folder tree names the volume
    QString mountPoint;
    QString typeName;  // column 2
};

using BrowserVolumeSource = std::function<std::vector<BrowserVolume>()>;

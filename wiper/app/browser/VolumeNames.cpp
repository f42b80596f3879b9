/*
 * Names a volume by its label and mount point, for example "CARD (/media/card)"; without a label,
 * the resource string takes the mount point.
 */
#include "wiper/app/browser/VolumeNames.h"

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

QString VolumeDisplayName(const platform::RemovableVolume& volume) {
    const QString mountPoint = QString::fromStdString(volume.mountPoint);
    if (volume.label.empty())
        return skarvel::FormatResString(skarvel::res::IDS_REMOVABLE_DISK, {mountPoint});
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(volume.label), mountPoint);
}

/*
 * Builds the device page's text. DeviceFactsOf gathers node, label, mount point and loop file,
 * either from the open image file or from the drive map. DeviceFactsText joins the non-empty ones
 * with translated words, and DeviceLine puts them in brackets after the device's name.
 */
#include "recovery/app/DeviceLines.h"

#include "platform/base/FormatText.h"
#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "platform/devices/VolumeLabel.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"

#include <QFile>

namespace {

// Native names go through QFile::decodeName, so bytes in the locale's file-name encoding become
// proper text.
QString fromNative(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

}  // namespace

TDeviceFacts DeviceFactsOf(const TDevice& device) {
    TDeviceFacts facts;
    if (device.accessKind == TAccessKind::ImageFile) {
        // An image entry without an open drive number or a path has no facts.
        if (device.driveNumber < 0 || device.imagePath.isEmpty())
            return facts;
        const std::string path = QFile::encodeName(device.imagePath).toStdString();
        facts.node = device.imagePath;
        facts.label = fromNative(platform::probeVolumeLabel(path));
        facts.mountPoint = fromNative(platform::mountPointOfFile(path));
        return facts;
    }
    const platform::DriveTarget* target =
        platform::mappedDrive(device.accessKind == TAccessKind::DriveLetter, device.driveNumber);
    if (target == nullptr)
        return facts;
    facts.node = fromNative(target->path);
    facts.label = fromNative(target->label);
    facts.mountPoint = fromNative(target->mountPoint);
    facts.backingFile = fromNative(target->backingFile);
    return facts;
}

QString DeviceFactsText(const TDeviceFacts& facts) {
    // Without a node nothing else is shown, even when a label is known.
    if (facts.node.isEmpty())
        return {};
    QString text = facts.node;
    if (!facts.backingFile.isEmpty())
        text += QStringLiteral(", ") +
                FormatText(TranslateText(QStringLiteral("file %s")), {fmtStr(facts.backingFile)});
    if (!facts.label.isEmpty())
        text += QStringLiteral(", ") +
                FormatText(TranslateText(QStringLiteral("label \"%s\"")), {fmtStr(facts.label)});
    if (!facts.mountPoint.isEmpty())
        text += QStringLiteral(", ") + FormatText(TranslateText(QStringLiteral("mounted on %s")),
                                                  {fmtStr(facts.mountPoint)});
    return text;
}

QString DeviceLine(const TDeviceList& list, int index) {
    const TDevice* device = list.getDevice(index);
    if (device == nullptr)
        return {};
    // Only an open image entry is described by the list; every other device shows its plain name.
    const bool openImage = device->accessKind == TAccessKind::ImageFile && device->driveNumber >= 0;
    QString line = openImage ? list.describe(index, true) : device->name;
    const QString facts = DeviceFactsText(DeviceFactsOf(*device));
    if (!facts.isEmpty())
        line += QStringLiteral("   [") + facts + QLatin1Char(']');
    return line;
}

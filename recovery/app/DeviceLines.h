#pragma once
// The lines of the device page: each device's name followed by what a Linux user knows the
// medium by (node or image file, file-system label, mount point, a loop device's file), so that
// nobody scans or backs up the wrong disk.

#include <QString>

class TDevice;
class TDeviceList;

struct TDeviceFacts {
    QString node;  // the device node, or the image file
    QString label;
    QString mountPoint;
    QString backingFile;  // the file a loop device reads
};

// Drive letters and physical drives: from the system's drive map; the image entry: its open
// file. Empty when nothing is known.
TDeviceFacts DeviceFactsOf(const TDevice& device);

// "/dev/sdb1, label "CARD", mounted on /media/card" (translated words); empty without a node.
QString DeviceFactsText(const TDeviceFacts& facts);

// The line of the device at index: its name (the image entry with the size of its open file),
// then its facts in brackets.
QString DeviceLine(const TDeviceList& list, int index);

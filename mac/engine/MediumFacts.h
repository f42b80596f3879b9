#pragma once
// What a Linux user knows a listed medium by, beside its name: its node, the image file a loop
// device reads, its file-system label and where it is mounted, as the block catalogue knows
// them. The drive dialog shows them under each name, so that nobody erases the wrong card.

#include <QString>
#include <string>

namespace mac {

struct MediumFacts {
    std::string node;         // "/dev/" and the kernel name
    std::string backingFile;  // the file a loop device reads; empty for any other device
    std::string label;        // the file-system label; empty when it has none
    std::string mountPoint;   // empty when the kernel knows no mount of it
};

// "/dev/sdc1, label "CARD", mounted on /media/user/CARD" in the program's language; what the
// name shows already (the node, the label) is left out. Empty when nothing is left.
QString mediumFactsText(const std::string& name, const MediumFacts& facts);

}  // namespace mac

#pragma once
// Whether a medium may be erased now: asked right before the erase opens it, from a fresh look
// at the block catalogue. Refused: a device the list did not find, one that is no longer a
// medium of the list, the start-up disk and its partitions, and a medium in use
// (platform/devices/MediumUse.h: mounted, served by a FUSE daemon, its image mounted, a dm or md
// device built on it, or held open by another program), naming who uses it.
//
// Any thread (it reads the machine only; the GUI runs it off its own thread).

#include "mac/engine/GStorageDevice.h"
#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/MediumRules.h"
#include "platform/devices/MediumUse.h"

#include <QString>
#include <string>
#include <vector>

namespace mac {

struct EraseRefusal {
    std::string notListed;  // the path of a device the list did not find
    std::string node;       // the medium's node, named with its users
    std::vector<platform::MediumUser> users;
    platform::AccessRefusal access;  // any other refusal: gone, no medium, the start-up disk...

    bool refused() const { return !notListed.empty() || !users.empty() || access.refused(); }
};

// Why the device must not be erased; nothing refused when it may.
EraseRefusal eraseRefusal(const GStorageDevice& device, const platform::CatalogueRoots& roots);

// The refusal in the program's language, naming the medium and who uses it: "/dev/loop4 is in
// use by fusefat (process 6160)", "/dev/sdc is in use: /dev/sdc1 is mounted on /media/card",
// "/dev/sda2 is on the start-up disk". The English words are the platform's own. Empty when
// nothing is refused.
QString eraseRefusalText(const EraseRefusal& refusal);

}  // namespace mac

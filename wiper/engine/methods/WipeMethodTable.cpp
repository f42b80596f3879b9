/*
 * Builds the method objects in index order, and reads and writes the default index in the profile.
 * Both profile functions check the index against kWipeMethodCount, so a value outside 0 to 13 is
 * neither returned nor stored.
 */
#include "wiper/engine/methods/WipeMethodTable.h"

#include "wiper/engine/methods/CAfssiWrite.h"
#include "wiper/engine/methods/CBitToggleWrite.h"
#include "wiper/engine/methods/CDodGutmannWrite.h"
#include "wiper/engine/methods/CDodWrite.h"
#include "wiper/engine/methods/CFastZeroWrite.h"
#include "wiper/engine/methods/CGutmannWrite.h"
#include "wiper/engine/methods/CNatoWrite.h"
#include "wiper/engine/methods/CNavsoMfmWrite.h"
#include "wiper/engine/methods/CNavsoRllWrite.h"
#include "wiper/engine/methods/CRandomRandomZeroWrite.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/methods/CRandomZeroWrite.h"
#include "wiper/engine/methods/CSuperFastZeroWrite.h"
#include "wiper/engine/methods/CZeroWrite.h"

namespace {

const QString kSection = QStringLiteral("Delete Type");
const QString kEntry = QStringLiteral("Type");

}  // namespace

// Push order is the index: CSuperFastZeroWrite is 0, CZeroWrite 2 (kDefaultWipeMethod),
// CRandomWrite 3, CDodGutmannWrite 13; reordering changes what stored indices mean.
std::vector<std::unique_ptr<CWipeMethod>> CreateWipeMethods() {
    std::vector<std::unique_ptr<CWipeMethod>> methods;
    methods.push_back(std::make_unique<CSuperFastZeroWrite>());
    methods.push_back(std::make_unique<CFastZeroWrite>());
    methods.push_back(std::make_unique<CZeroWrite>());
    methods.push_back(std::make_unique<CRandomWrite>());
    methods.push_back(std::make_unique<CRandomZeroWrite>());
    methods.push_back(std::make_unique<CNavsoMfmWrite>());
    methods.push_back(std::make_unique<CNavsoRllWrite>());
    methods.push_back(std::make_unique<CBitToggleWrite>());
    methods.push_back(std::make_unique<CRandomRandomZeroWrite>());
    methods.push_back(std::make_unique<CDodWrite>());
    methods.push_back(std::make_unique<CAfssiWrite>());
    methods.push_back(std::make_unique<CNatoWrite>());
    methods.push_back(std::make_unique<CGutmannWrite>());
    methods.push_back(std::make_unique<CDodGutmannWrite>());
    return methods;
}

int LoadDefaultMethod(platform::Profile& profile) {
    const int stored = profile.GetProfileInt(kSection, kEntry, kDefaultWipeMethod);
    // An absent entry yields 2, but an out-of-range one, say 14 or -1, falls to 0, not to the
    // default.
    return stored >= 0 && stored < kWipeMethodCount ? stored : 0;
}

bool StoreDefaultMethod(platform::Profile& profile, int index) {
    // Rejected before writing, so the profile keeps its previous value.
    if (index < 0 || index >= kWipeMethodCount)
        return false;
    return profile.WriteProfileInt(kSection, kEntry, index);
}

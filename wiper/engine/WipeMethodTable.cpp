/*
 * Builds the engine's list of wipe methods in a fixed order, and reads and stores the default
 * method as an index into that order. The index is kept in the profile under section "Delete
 * Type", entry "Type", and both directions check it against the range 0 to kWipeMethodCount.
 */
#include "wiper/engine/WipeMethodTable.h"

#include "wiper/engine/CAfssiWrite.h"
#include "wiper/engine/CBitToggleWrite.h"
#include "wiper/engine/CDodGutmannWrite.h"
#include "wiper/engine/CDodWrite.h"
#include "wiper/engine/CFastZeroWrite.h"
#include "wiper/engine/CGutmannWrite.h"
#include "wiper/engine/CNatoWrite.h"
#include "wiper/engine/CNavsoMfmWrite.h"
#include "wiper/engine/CNavsoRllWrite.h"
#include "wiper/engine/CRandomRandomZeroWrite.h"
#include "wiper/engine/CRandomWrite.h"
#include "wiper/engine/CRandomZeroWrite.h"
#include "wiper/engine/CSuperFastZeroWrite.h"
#include "wiper/engine/CZeroWrite.h"

namespace {

const QString kSection = QStringLiteral("Delete Type");
const QString kEntry = QStringLiteral("Type");

}  // namespace

// Order matters: the engine picks a method by its position in this list, and a saved index means
// whatever method sits there, so reordering or inserting shifts saved choices.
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
    // A stored value out of range, such as -1 or kWipeMethodCount, falls back to 0 (the first
    // method), not to kDefaultWipeMethod.
    const int stored = profile.GetProfileInt(kSection, kEntry, kDefaultWipeMethod);
    return stored >= 0 && stored < kWipeMethodCount ? stored : 0;
}

bool StoreDefaultMethod(platform::Profile& profile, int index) {
    // An out-of-range index leaves the profile untouched and returns false. Otherwise the result
    // is that of the profile write.
    if (index < 0 || index >= kWipeMethodCount)
        return false;
    return profile.WriteProfileInt(kSection, kEntry, index);
}

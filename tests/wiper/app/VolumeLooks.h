#pragma once
// The windows' looks at the machine's volumes run on threads of their own, and the tests wait for
// their answers. The wait is a hang guard only: on a busy machine one look (every process's
// descriptors read to find who serves a card's image) takes seconds, and more than one may run.

#include <QTest>

#include "wiper/app/tree/CShellTreeCtrl.h"

namespace looktest {

constexpr int kGuardMs = 10 * 60 * 1000;

// The listings the folder tree asked for so far have arrived.
inline bool waitForVolumes(const CShellTreeCtrl& tree) {
    return QTest::qWaitFor([&tree] { return tree.Listed() && !tree.ListingPending(); }, kGuardMs);
}

// done() turns true before the guard runs out.
template <class Done>
bool waitFor(Done done) {
    return QTest::qWaitFor(done, kGuardMs);
}

}  // namespace looktest

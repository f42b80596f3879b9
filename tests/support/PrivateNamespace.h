#pragma once
// A mount namespace made by a test copies every mount of the machine at that moment, also the
// cards that tests running beside it have mounted; a copy kept there is a real user of that card
// (the kernel keeps its file system alive), so another test's lock or erase would rightly refuse
// it. A shell started in a new namespace runs this first: it detaches, in its own namespace only,
// every copied mount under the temporary folder but those under `keep`.

#include <QDir>
#include <QString>

namespace testsupport {

inline QString dropCopiedTestMounts(const QString& keep = QString()) {
    const QString kept = keep.isEmpty() ? QString() : QStringLiteral("'%1'*) ;; ").arg(keep);
    return QStringLiteral(
               "awk '{print $5}' /proc/self/mountinfo | sort -r | while read -r m; do "
               "case \"$m\" in %1'%2'*) umount -l \"$m\" 2>/dev/null ;; esac; done; ")
        .arg(kept, QDir::tempPath() + '/');
}

}  // namespace testsupport

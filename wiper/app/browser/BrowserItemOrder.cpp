/*
 * Orders two browser rows for the chosen column and direction. Volumes of the My Computer listing
 * go by mount point. Folders come before other rows, then the column's key decides, then the name,
 * then the path bytes. Only two rows with the same path compare equal.
 */
#include "wiper/app/browser/BrowserItemOrder.h"

#include <limits>

namespace {

int sign(qint64 v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Folders show no size and count as 0 bytes.
qint64 sizeKey(const BrowserItem& item) {
    // A row with size -1 (a link or special entry) ties with an empty file, and the name decides
    // between them.
    return item.size < 0 ? 0 : item.size;
}

// An entry without a time counts as the earliest date.
qint64 timeKey(const BrowserItem& item) {
    // Keys are compared rather than subtracted, so this minimum cannot overflow, and rows without
    // a time come first in ascending order.
    return item.modified.isValid() ? item.modified.toMSecsSinceEpoch()
                                   : std::numeric_limits<qint64>::min();
}

}  // namespace

BrowserItemOrder::BrowserItemOrder(int column, bool ascending, bool driveList)
    : column_(column), ascending_(ascending), driveList_(driveList) {
    // With case sensitivity, "a" and "A" differ in the collator, not only in the code-point
    // tie-break.
    collator_.setCaseSensitivity(Qt::CaseSensitive);
}

int BrowserItemOrder::textOrder(const QString& a, const QString& b) const {
    if (const int c = collator_.compare(a, b); c != 0)
        return sign(c);
    // Texts the collator holds equal still get a fixed order by code points.
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

int BrowserItemOrder::nameThenPath(const BrowserItem& a, const BrowserItem& b) const {
    if (const int c = textOrder(a.name, b.name); c != 0)
        return c;
    // The byte comparison of the paths is the last key, so it gives 0 only for rows with the same
    // path.
    return sign(a.path.compare(b.path));
}

int BrowserItemOrder::ascendingOrder(const BrowserItem& a, const BrowserItem& b) const {
    // In the drive list the column is ignored: mount point text first, then the name and path.
    if (driveList_) {
        if (const int c = textOrder(QString::fromLocal8Bit(a.path), QString::fromLocal8Bit(b.path));
            c != 0)
            return c;
        return nameThenPath(a, b);
    }
    // This comes before any column key, so folders lead in ascending order. Because compare
    // negates the whole result, they trail in descending order.
    if (a.isFolder() != b.isFolder())
        return a.isFolder() ? -1 : 1;
    int c = 0;
    switch (column_) {
        case kColumnSize: {
            const qint64 sa = sizeKey(a);
            const qint64 sb = sizeKey(b);
            c = sa < sb ? -1 : (sa > sb ? 1 : 0);
            break;
        }
        case kColumnType:
            c = textOrder(a.typeText, b.typeText);
            break;
        case kColumnModified: {
            const qint64 ta = timeKey(a);
            const qint64 tb = timeKey(b);
            c = ta < tb ? -1 : (ta > tb ? 1 : 0);
            break;
        }
        // The name column and any unknown column leave c at 0, so the name and then the path
        // decide.
        default:
            break;
    }
    return c != 0 ? c : nameThenPath(a, b);
}

int BrowserItemOrder::compare(const BrowserItem& a, const BrowserItem& b) const {
    const int c = ascendingOrder(a, b);
    // The negation reverses every key, including the folder-first rule and the tie-breaks.
    return ascending_ ? c : -c;
}

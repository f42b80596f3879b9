#pragma once
// The order of the browser view's rows for a sort column and direction: a strict weak ordering
// for every column (equal keys fall back to the name, then to the path, so that two different
// rows never compare equal and sorting is deterministic).

#include <QCollator>

#include "wiper/app/browser/BrowserItem.h"

// The browser view's columns.
enum BrowserColumn { kColumnName = 0, kColumnSize = 1, kColumnType = 2, kColumnModified = 3 };
inline constexpr int kBrowserColumnCount = 4;

class BrowserItemOrder {
public:
    // driveList: the My Computer listing, where volumes go by their mount point whatever the
    // column.
    BrowserItemOrder(int column, bool ascending, bool driveList);

    // Negative when a goes before b, positive when after, 0 only for the same entry.
    int compare(const BrowserItem& a, const BrowserItem& b) const;
    bool operator()(const BrowserItem& a, const BrowserItem& b) const { return compare(a, b) < 0; }

private:
    int ascendingOrder(const BrowserItem& a, const BrowserItem& b) const;
    // Locale-aware and case-sensitive; texts the locale holds equal go by their code points.
    int textOrder(const QString& a, const QString& b) const;
    int nameThenPath(const BrowserItem& a, const BrowserItem& b) const;

    int column_;
    bool ascending_;
    bool driveList_;
    QCollator collator_;
};

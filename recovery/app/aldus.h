#pragma once
// Pictures of formats the program cannot read itself, imported through the registered graphics
// import filters (platform/desktop/GraphicsFilters.h, entry points in
// platform/desktop/GraphicsFilterAbi.h). The filter lists are built at the first call and kept;
// everything runs on the GUI thread, with one filter library loaded at a time.

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One registered filter.
struct TTeFilterInfo {
    QString name;            // "Name", trimmed
    QString path;            // "Path", trimmed: the filter library
    QStringList extensions;  // lower-case, without their point

    // Name and path are set, the library exists and at least one extension is left.
    bool usable() const;
};

// The usable filters of one kind, in the order of the registration's subkeys.
class TTeFilterList {
public:
    explicit TTeFilterList(const QString& kind);

    const std::vector<std::unique_ptr<TTeFilterInfo>>& filters() const { return filters_; }
    // Why filters of the registration were left out (refused registration, unsafe libraries).
    const QStringList& refusals() const { return refusals_; }

private:
    std::vector<std::unique_ptr<TTeFilterInfo>> filters_;
    QStringList refusals_;
};

// What a filter gave: its pixels and the size the picture is shown at.
struct TTeMetafile {
    QImage image;  // null when there is no picture
    int width = 0;
    int height = 0;
    bool isEmpty() const { return image.isNull(); }
};

struct TFilterImport {
    TTeMetafile metafile;
    QString message;  // why no picture came, for the log; never shown to the user
};

// Splits an extension list: items are separated by commas or blanks, a quoted item keeps its
// blanks; every item is trimmed and lower-cased, empty ones are dropped.
QStringList SplitFilterExtensions(const QString& text);

// True when the name's extension (without its point) is claimed by a usable import filter,
// ignoring case.
bool isFilterExtension(const QString& fileName);

// Imports the file through the first import filter that claims its extension; later filters are
// not tried, even when that one gives no picture.
TFilterImport ImportViaFilter(const QString& path);

// The import filters, built at the first call.
const TTeFilterList& ImportFilters();

// Drops the filter lists; the next call builds them again from the registration.
void ReloadGraphicsFilters();

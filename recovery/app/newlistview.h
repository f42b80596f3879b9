#pragma once
// The list of found files in the results window: a model that shows the session's files without
// storing them (the window sets how many rows there are), and the drawing of the thumbnail view.

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>

class TMainForm;

// Size of a thumbnail picture; it fixes the cell of the thumbnail view.
inline constexpr int kThumbWidth = 128;
inline constexpr int kThumbHeight = 96;

class TFoundFilesModel : public QAbstractListModel {
public:
    explicit TFoundFilesModel(TMainForm& form, QObject* parent = nullptr);

    // Sets the number of rows (the found files 0 .. count - 1 of the window).
    void setItemCount(int count);
    int itemCount() const { return count_; }
    // Redraws every row (after a change of mode or of a name).
    void refreshAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: the file's name; decoration: the shell's small icon for the name; UserRole: the
    // TCustomFile.
    QVariant data(const QModelIndex& index, int role) const override;

    // The small shell icon for a file name (the file need not exist).
    QIcon iconFor(const QString& fileName) const;

private:
    TMainForm& form_;
    int count_ = 0;
    mutable QHash<int, QIcon> icons_;
};

// Draws the rows in thumbnail mode: a framed thumbnail of the file's copy over its name. In
// list mode the view draws the rows itself.
class TThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit TThumbnailDelegate(TMainForm& form, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The cell of a thumbnail row and the picture rectangle inside it.
    static QSize cellSize();
    static QRect iconRect(const QRect& cell);

private:
    TMainForm& form_;
};

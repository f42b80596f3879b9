#include "recovery/app/newlistview.h"

#include "platform/desktop/Prompt.h"
#include "platform/desktop/Shell.h"
#include "recovery/app/mainform.h"
#include "recovery/app/viewer.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/helpers.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QStyle>

namespace {

// Margin around the picture frame inside a thumbnail cell.
constexpr int kFrameSpace = 4;
// Room for two lines of the name under the picture.
constexpr int kLabelHeight = 36;

}  // namespace

TFoundFilesModel::TFoundFilesModel(TMainForm& form, QObject* parent)
    : QAbstractListModel(parent), form_(form) {}

void TFoundFilesModel::setItemCount(int count) {
    beginResetModel();
    count_ = count;
    endResetModel();
}

void TFoundFilesModel::refreshAll() {
    if (count_ > 0)
        Q_EMIT dataChanged(index(0), index(count_ - 1));
}

int TFoundFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

QVariant TFoundFilesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    TCustomFile* file = form_.foundFile(index.row());
    if (file == nullptr) {
        if (role == Qt::DisplayRole)
            DebugLog(QStringLiteral("listview1data: idx >= count"));
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return file->name;
        case Qt::DecorationRole:
            return iconFor(file->name);
        case Qt::UserRole:
            return QVariant::fromValue(static_cast<void*>(file));
        default:
            return {};
    }
}

QIcon TFoundFilesModel::iconFor(const QString& fileName) const {
    const int index = GetFileIconIndex(fileName, kFileAttributeNormal);
    auto it = icons_.constFind(index);
    if (it != icons_.constEnd())
        return *it;
    QIcon icon = QIcon::fromTheme(platform::shellIconName(index));
    if (icon.isNull())
        icon = QIcon::fromTheme(platform::shellGenericIconName(index));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    icons_.insert(index, icon);
    return icon;
}

TThumbnailDelegate::TThumbnailDelegate(TMainForm& form, QObject* parent)
    : QStyledItemDelegate(parent), form_(form) {}

QSize TThumbnailDelegate::cellSize() {
    return {kThumbWidth + 2 * kFrameSpace + 8, kThumbHeight + 2 * kFrameSpace + kLabelHeight};
}

QRect TThumbnailDelegate::iconRect(const QRect& cell) {
    const int width = kThumbWidth + 2 * kFrameSpace;
    return {cell.left() + (cell.width() - width) / 2, cell.top(), width,
            kThumbHeight + 2 * kFrameSpace};
}

QSize TThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (!form_.thumbnailMode())
        return QStyledItemDelegate::sizeHint(option, index);
    return cellSize();
}

void TThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (!form_.thumbnailMode()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TCustomFile* file = form_.foundFile(index.row());
    if (file == nullptr)
        return;

    // No box may open while the list paints (its event loop would paint the list again from
    // inside this paint); what the decoders have to say is shown after it.
    const platform::DeferredPrompts afterPainting(file->name);
    form_.setDrawingBusy(true);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = option.palette;
    painter->save();

    // The frame: 2 pixels inside the picture rectangle, 2 pixels wide.
    QRect r = iconRect(option.rect).adjusted(2, 2, -2, -2);
    const QColor topLeft = selected ? palette.color(QPalette::Highlight) : QColor(192, 192, 192);
    const QColor bottomRight =
        selected ? palette.color(QPalette::Highlight) : QColor(128, 128, 128);
    for (int i = 0; i < 2; ++i) {
        const QRect e = r.adjusted(i, i, -i, -i);
        painter->setPen(topLeft);
        painter->drawLine(e.topLeft(), e.topRight());
        painter->drawLine(e.topLeft(), e.bottomLeft());
        painter->setPen(bottomRight);
        painter->drawLine(e.bottomLeft(), e.bottomRight());
        painter->drawLine(e.topRight(), e.bottomRight());
    }
    r.adjust(2, 2, -2, -2);

    // The thumbnail of the copy; none when the copy is missing.
    if (std::unique_ptr<QFile> stream = form_.createStreamForRecoveredFile(*file)) {
        if (form_.Thumbnails) {
            const QImage& thumb = form_.Thumbnails->GetThumbnail(
                stream.get(), form_.TempPath + file->name, file, r.width(), r.height());
            painter->drawImage(r.topLeft(), thumb);
        }
    }

    // The name under the picture, centred with word breaks, on the label's own rectangle.
    const QRect area(option.rect.left() + 2, iconRect(option.rect).bottom() + 2,
                     option.rect.width() - 4,
                     option.rect.bottom() - iconRect(option.rect).bottom() - 2);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere;
    const QRect text = painter->boundingRect(area, flags, file->name).intersected(area);
    painter->fillRect(text.adjusted(-2, -1, 2, 1), selected ? palette.color(QPalette::Highlight)
                                                            : palette.color(QPalette::Base));
    painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                             : palette.color(QPalette::Text));
    painter->drawText(area, flags, file->name);
    painter->restore();
    form_.setDrawingBusy(false);
}

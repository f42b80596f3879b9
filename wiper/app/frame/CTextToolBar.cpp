/*
 * Builds a toolbar whose buttons show captions under 48 x 48 icons, taking the commands from a
 * toolbar resource and the icons from one bitmap row. Each command that is not a separator gets
 * its own slice of the row, a caption from the string table, and a relay of its presses as
 * commandTriggered with its id. LoadToolBar checks both resources before it clears the bar, then
 * adds all buttons, measures them, removes the unwanted ones and sizes the rest. commandAction
 * finds a button again through the id each action stores in its data.
 */
#include "wiper/app/frame/CTextToolBar.h"

#include <QAction>
#include <QBitmap>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

#include "wiper/resources/BitmapResource.h"
#include "wiper/resources/ResourceModule.h"

namespace {

constexpr int kImageSize = 48;
constexpr int kBlankIndex = 3;
const QColor kTransparent(0xFF, 0xFF, 0xFF);

// One image of the row with the colour made transparent.
QPixmap slice(const QPixmap& row, int index, const QColor& transparent) {
    // The index picks a column: index 2 copies x from 96 to 143 of the row's top 48 pixels.
    QPixmap image = row.copy(index * kImageSize, 0, kImageSize, kImageSize);
    image.setMask(image.createMaskFromColor(transparent, Qt::MaskInColor));
    return image;
}

}  // namespace

CTextToolBar::CTextToolBar(QWidget* parent) : QToolBar(parent) {
    // Matches the size of the slices, so icons are drawn without scaling.
    setIconSize(QSize(kImageSize, kImageSize));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The captions are drawn in a font of normal weight.
    QFont normal = font();
    normal.setWeight(QFont::Normal);
    setFont(normal);
}

// Example: " Wipe files\n  Wipe " trims to "Wipe files\n  Wipe", splits into two parts, and the
// last part, with its leading spaces skipped, gives "Wipe".
QString CTextToolBar::Caption(int command) {
    const QString text = skarvel::LoadResString(command).trimmed();
    if (text.isEmpty())
        return {};
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString& last = parts.last();
    // Only the left side needs trimming here: the whole text was trimmed, so the last part cannot
    // end in whitespace.
    qsizetype start = 0;
    while (start < last.size() && last[start].isSpace())
        ++start;
    return last.mid(start);
}

bool CTextToolBar::LoadToolBar(int toolbarId, int bitmapId) {
    const skarvel::ToolbarResource* resource = skarvel::resourceHandle().findToolbar(toolbarId);
    const std::optional<QByteArray> encoded = skarvel::FindBitmapResource(bitmapId);
    QPixmap images;
    // Returns before clear(), so a missing resource or unreadable bitmap leaves the existing
    // buttons as they were.
    if (resource == nullptr || !encoded || !images.loadFromData(*encoded))
        return false;
    clear();

    // The buttons in resource order; a separator takes no image.
    std::vector<QAction*> buttons;
    // Counts command buttons only, so image n is always the nth such button in resource order.
    int image = 0;
    for (const int command : resource->commands) {
        if (command == 0) {
            buttons.push_back(addSeparator());
            continue;
        }
        QIcon icon;
        // A row too short for this button leaves it without an icon; the index still advances, so
        // later buttons keep their own columns.
        if ((image + 1) * kImageSize <= images.width()) {
            // The style draws the disabled form from this one.
            icon.addPixmap(slice(images, image, kTransparent), QIcon::Normal);
        }
        ++image;
        QAction* action = addAction(icon, Caption(command));
        // The command id in the action's data is what commandAction matches on.
        action->setData(command);
        connect(action, &QAction::triggered, this,
                [this, command] { Q_EMIT commandTriggered(command); });
        buttons.push_back(action);
    }

    // Every button takes the size of the largest, removed ones included; then, from the last to
    // the first, "Blank" at index 3 and the buttons without caption go.
    QSize largest;
    for (QAction* action : buttons)
        if (QWidget* button = widgetForAction(action))
            largest = largest.expandedTo(button->sizeHint());
    // The index is the entry's position in the resource list, separators included, so "Blank" is
    // only removed when it is the fourth entry.
    for (auto index = static_cast<int>(buttons.size()); index-- > 0;) {
        QAction* action = buttons[static_cast<std::size_t>(index)];
        const QString text = action->text();
        const bool blank = index == kBlankIndex && QString::compare(text, QStringLiteral("Blank"),
                                                                    Qt::CaseInsensitive) == 0;
        if (blank || text.trimmed().isEmpty()) {
            // removeAction only takes the action off the bar; the delete frees the action itself.
            removeAction(action);
            delete action;
        }
    }
    for (QAction* action : actions())
        if (QWidget* button = widgetForAction(action); button && !action->isSeparator())
            button->setFixedSize(largest);
    return true;
}

QAction* CTextToolBar::commandAction(int command) const {
    // Returns the first matching button; separators are skipped so their data is never read.
    for (QAction* action : actions())
        if (!action->isSeparator() && action->data().toInt() == command)
            return action;
    return nullptr;
}

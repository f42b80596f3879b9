/*
 * Builds a toolbar from a toolbar resource of the module in force and asks the caller's factory
 * for the action of each captioned button.
 */
#include "wiper/app/ResourceToolBar.h"

#include <QAction>
#include <QToolBar>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/ResourceTypes.h"

namespace {

constexpr int kBlankButton = 61608;

}  // namespace

QToolBar* CreateResourceToolBar(int resourceId, QWidget* parent,
                                const ToolBarActionFactory& makeAction) {
    const skarvel::ToolbarResource* resource = skarvel::resourceHandle().findToolbar(resourceId);
    // A missing resource creates no toolbar, so the caller gets null and must cope with it.
    if (resource == nullptr)
        return nullptr;
    auto* toolBar = new QToolBar(parent);
    toolBar->setObjectName(QString::number(resourceId));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->setIconSize(QSize(resource->buttonWidth, resource->buttonHeight));
    for (const int command : resource->commands) {
        // A command id of 0 in the resource's list marks a separator.
        if (command == 0) {
            toolBar->addSeparator();
            continue;
        }
        // Only the text after the last newline is kept: "a\nb" gives "b", and a text without a
        // newline is kept whole.
        const QString caption =
            skarvel::LoadResString(command).section(QLatin1Char('\n'), -1).trimmed();
        // The "Blank" button only keeps a place free.
        if (caption.isEmpty() || command == kBlankButton)
            continue;
        toolBar->addAction(makeAction(command, caption));
    }
    return toolBar;
}

#pragma once
// A toolbar built from a toolbar resource of the module in force: one captioned button per
// command (the caption is the last line of the command's string-table text; a command without
// a caption, and the "Blank" place holder 61608, are left out), separators where the resource has
// them. makeAction gives the action of a button from its command id and caption. Nothing when the
// resource is missing. GUI thread.
#include <QString>
#include <functional>

class QAction;
class QObject;
class QToolBar;
class QWidget;

using ToolBarActionFactory = std::function<QAction*(int command, const QString& caption)>;

QToolBar* CreateResourceToolBar(int resourceId, QWidget* parent,
                                const ToolBarActionFactory& makeAction);

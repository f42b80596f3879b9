/*
 * Creates and fills the path list box shared by the wipe dialogs.
 */
#include "wiper/app/wipe/PathListBox.h"

QListWidget* MakePathListBox(int controlId, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::number(controlId));
    list->setSortingEnabled(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setWordWrap(false);
    // No word wrap and no eliding keep each path whole on one line, and per-pixel horizontal
    // scrolling lets the end of a long path be reached.
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

void FillPathListBox(QListWidget* list, const QStringList& paths) {
    // Clearing first means a second call replaces the list instead of appending to it.
    list->clear();
    list->addItems(paths);
}

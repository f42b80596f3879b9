#pragma once
// The list box of paths shared by the confirmation and the summary of a wipe: unsorted, both
// scroll bars, no selection; long paths can be scrolled horizontally to their end. GUI thread.

#include <QListWidget>
#include <QStringList>

// A list box named by its control id.
QListWidget* MakePathListBox(int controlId, QWidget* parent);

// Fills the list with the paths in order.
void FillPathListBox(QListWidget* list, const QStringList& paths);

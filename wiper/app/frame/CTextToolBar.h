#pragma once
// A toolbar of the main frame whose buttons carry captions from the string table: the last
// non-empty "\n" part of each command's text. Buttons without a caption, and a "Blank" button
// at index 3, are removed; all buttons get the size of the largest one and 48 x 48 images.
// GUI thread.
#include <QToolBar>
#include <QToolButton>

class CTextToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CTextToolBar(QWidget* parent = nullptr);

    // Builds the buttons of the toolbar resource with the images of the bitmap resource (a row
    // of 48 x 48 images, one for every button that is not a separator, in order; white is
    // transparent, and a disabled button shows its image greyed). False when either resource is
    // missing or the bitmap cannot be read.
    bool LoadToolBar(int toolbarId, int bitmapId);

    // The action of a command's button; null when the toolbar has none.
    QAction* commandAction(int command) const;

Q_SIGNALS:
    // A button was pressed: its command id.
    void commandTriggered(int command);

private:
    // The caption of a command: its string, trimmed; the last non-empty part after "\n",
    // trimmed on the left; empty when there is none.
    static QString Caption(int command);
};

#pragma once
// The About box: product, version, web address and notices. Any key or click closes it.

#include <QDialog>

class QFrame;
class QLabel;

class TAboutDialog : public QDialog {
public:
    explicit TAboutDialog(QWidget* parent = nullptr);

    // Opens the web address of the label (http and https addresses only).
    void WebLabelClick();
    // Puts the web address on the clipboard.
    void CopyLinkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void colourWebLabel(const char* colour);

    QFrame* webPanel_ = nullptr;
    QLabel* webLabel_ = nullptr;
};

inline TAboutDialog* AboutDialog = nullptr;

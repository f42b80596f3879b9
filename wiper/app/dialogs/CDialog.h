#pragma once
// A dialog of the wiping program: OnInitDialog runs once, when the dialog is first shown, after
// its owner has handed it its data (modal or modeless alike); the dialog is then made wide
// enough for its whole title. GUI thread.

#include <QDialog>

class CDialog : public QDialog {
public:
    explicit CDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : QDialog(parent, flags) {}

protected:
    virtual void OnInitDialog() {}
    void showEvent(QShowEvent* event) override;

private:
    // The room the window system's title bar buttons take, in pixels.
    static constexpr int kTitleBarButtons = 120;
    // Widens the dialog until its title fits into the title bar.
    void FitTitle();

    bool m_bInitialised = false;
};

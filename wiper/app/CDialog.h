#pragma once
// A dialog of the wiping program: OnInitDialog runs once, when the dialog is first shown, after
// its owner has handed it its data (modal or modeless alike). GUI thread.

#include <QDialog>

class CDialog : public QDialog {
public:
    explicit CDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : QDialog(parent, flags) {}

protected:
    virtual void OnInitDialog() {}
    void showEvent(QShowEvent* event) override;

private:
    bool m_bInitialised = false;
};

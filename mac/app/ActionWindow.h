#pragma once
// The start window as built in English, before translation: the four actions, the options
// and the help. It carries the main menu.

#include <QMainWindow>
#include <functional>

class QPushButton;

class ActionWindow : public QMainWindow {
public:
    ActionWindow();

    QPushButton* recoverPhotos;
    QPushButton* recoverVideos;
    QPushButton* recoverFiles;
    QPushButton* eraseMedia;
    QPushButton* options;
    QPushButton* getHelp;

    // Asked when the user closes the window.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

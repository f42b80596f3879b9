#pragma once
// The results window. It stays hidden at start and owns what lives for the whole run, first of
// all the list of devices the program can read.

#include "recovery/engine/devices.h"

#include <QMainWindow>
#include <memory>

class TMainForm : public QMainWindow {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    std::unique_ptr<TDeviceList> DeviceList;

private:
    void FormCreate();
    void LogSystemInfo();
};

inline TMainForm* MainForm = nullptr;

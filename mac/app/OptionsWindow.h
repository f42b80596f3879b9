#pragma once
// The options window as built in English, before translation. Its controls carry the names of
// the controller's outlets.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

class OptionsWindow : public QDialog {
public:
    OptionsWindow();

    QLineEdit* oDestinationFolder;
    QLineEdit* oFileNamePrefix;
    QSlider* oRetrySlider;      // positions in hundredths of 0 to 100
    QSlider* oSecAtOnceSlider;  // positions in hundredths of 0 to 100
    QCheckBox* oSearchOnlySwitch;
    QLineEdit* oSearchOnlyType;
    QLineEdit* oMaxFileSize;
    QCheckBox* oMaxFileSizeSwitch;
    QComboBox* oSearchFor;
    QPushButton* folderButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
};

#pragma once
// The options window as built in English, before translation. Its controls carry the names of
// the controller's outlets.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class OptionsWindow : public QDialog {
public:
    OptionsWindow();

    QLineEdit* oDestinationFolder;
    QLineEdit* oFileNamePrefix;
    QSlider* oRetrySlider;      // the retry count, 0 to 10
    QSlider* oSecAtOnceSlider;  // sectors per read, 1 to 2000
    QLabel* oRetryValue;        // the sliders' values as numbers
    QLabel* oSecAtOnceValue;
    QCheckBox* oSearchOnlySwitch;
    QLineEdit* oSearchOnlyType;
    QLineEdit* oMaxFileSize;
    QCheckBox* oMaxFileSizeSwitch;
    QComboBox* oSearchFor;
    QPushButton* folderButton;
    QPushButton* okButton;
    QPushButton* cancelButton;
};

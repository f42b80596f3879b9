/*
 * Builds the options dialog in English. Each control is made through named with its outlet's name
 * and kept in the public member the controller reads. The controls sit in three group boxes
 * (files, search, reading) above a Cancel and OK row. The two sliders work in the option's own
 * units, and each has a number label that follows it. Nothing here fills in values or translates
 * text, so the texts set here are the keys looked up later.
 */
#include "mac/app/OptionsWindow.h"

#include "mac/app/NamedWidget.h"
#include "mac/engine/OptionValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A slider in the option's own units: one key press is one unit, Page Up and Down a tenth of
// the range.
QSlider* slider(const char* name, int minimum, int maximum) {
    auto* s = named(new QSlider(Qt::Horizontal), name);
    s->setRange(minimum, maximum);
    s->setSingleStep(1);
    // Ten pages span the range, using integer division: a range of 1 to 2000 gives 2000 / 10 = 200
    // per page, and 0 to 10 gives 11 / 10 = 1. With fewer than ten values, such as 0 to 5 (6 / 10
    // = 0), std::max keeps the step at 1.
    s->setPageStep(std::max(1, (maximum - minimum + 1) / 10));
    s->setTickPosition(QSlider::TicksBelow);
    // Ticks use the same spacing as a page, so one Page Up or Down moves one tick.
    s->setTickInterval(std::max(1, (maximum - minimum + 1) / 10));
    return s;
}

// A label that shows a slider's value in the program's number format.
QLabel* valueOf(QSlider* s, const char* name) {
    auto* label = named(new QLabel, name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Reserves the width of a five-digit number in the locale's format, so the label keeps its
    // size while the value moves within that length.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QLocale().toString(88888)));
    const auto show = [label](int value) { label->setText(QLocale().toString(value)); };
    // The label is the connection's context, so the updates stop once the label is destroyed.
    QObject::connect(s, &QSlider::valueChanged, label, show);
    // valueChanged fires only on a change, so the starting value has to be shown here.
    show(s->value());
    return label;
}

}  // namespace

OptionsWindow::OptionsWindow() {
    setObjectName(QStringLiteral("OptionsWindow"));
    setWindowTitle(QStringLiteral("Options"));

    oDestinationFolder = named(new QLineEdit, "oDestinationFolder");
    oFileNamePrefix = named(new QLineEdit, "oFileNamePrefix");
    oRetrySlider = slider("oRetrySlider", 0, OptionValues::kMaxRetryCount);
    oSecAtOnceSlider =
        slider("oSecAtOnceSlider", OptionValues::kMinSecAtOnce, OptionValues::kMaxSecAtOnce);
    oRetryValue = valueOf(oRetrySlider, "oRetryValue");
    oSecAtOnceValue = valueOf(oSecAtOnceSlider, "oSecAtOnceValue");
    oSearchOnlySwitch =
        named(new QCheckBox(QStringLiteral("Recover only files of type:")), "oSearchOnlySwitch");
    oSearchOnlyType = named(new QLineEdit, "oSearchOnlyType");
    oMaxFileSize = named(new QLineEdit, "oMaxFileSize");
    oMaxFileSizeSwitch =
        named(new QCheckBox(QStringLiteral("Limit file size to:")), "oMaxFileSizeSwitch");
    oSearchFor = named(new QComboBox, "oSearchFor");
    folderButton = named(new QPushButton(QStringLiteral("Choose...")), "folderButton");
    okButton = named(new QPushButton(QStringLiteral("OK")), "okButton");
    cancelButton = named(new QPushButton(QStringLiteral("Cancel")), "cancelButton");
    // As the default button, OK is pressed by Return in a line edit.
    okButton->setDefault(true);

    auto* files = new QGroupBox(QStringLiteral("Recovered files"));
    auto* filesGrid = new QGridLayout(files);
    filesGrid->addWidget(new QLabel(QStringLiteral("Destination folder:")), 0, 0);
    filesGrid->addWidget(oDestinationFolder, 0, 1);
    filesGrid->addWidget(folderButton, 0, 2);
    filesGrid->addWidget(new QLabel(QStringLiteral("File name prefix:")), 1, 0);
    // The prefix field spans columns 1 and 2, so it reaches under both the folder field and its
    // button.
    filesGrid->addWidget(oFileNamePrefix, 1, 1, 1, 2);

    auto* search = new QGroupBox(QStringLiteral("Search"));
    auto* searchGrid = new QGridLayout(search);
    searchGrid->addWidget(new QLabel(QStringLiteral("Search for:")), 0, 0);
    searchGrid->addWidget(oSearchFor, 0, 1, 1, 2);
    searchGrid->addWidget(oSearchOnlySwitch, 1, 0);
    searchGrid->addWidget(oSearchOnlyType, 1, 1, 1, 2);
    searchGrid->addWidget(oMaxFileSizeSwitch, 2, 0);
    searchGrid->addWidget(oMaxFileSize, 2, 1);
    searchGrid->addWidget(new QLabel(QStringLiteral("KB")), 2, 2);

    auto* tuning = new QGroupBox(QStringLiteral("Reading"));
    auto* tuningGrid = new QGridLayout(tuning);
    tuningGrid->addWidget(new QLabel(QStringLiteral("Retries after a read error:")), 0, 0);
    tuningGrid->addWidget(oRetryValue, 0, 1);
    // Each slider row reads: name, current value, minimum, slider, maximum. The end labels use the
    // same locale format as the value label.
    tuningGrid->addWidget(new QLabel(QLocale().toString(0)), 0, 2);
    tuningGrid->addWidget(oRetrySlider, 0, 3);
    tuningGrid->addWidget(new QLabel(QLocale().toString(OptionValues::kMaxRetryCount)), 0, 4);
    tuningGrid->addWidget(new QLabel(QStringLiteral("Sectors read at once:")), 1, 0);
    tuningGrid->addWidget(oSecAtOnceValue, 1, 1);
    tuningGrid->addWidget(new QLabel(QLocale().toString(OptionValues::kMinSecAtOnce)), 1, 2);
    tuningGrid->addWidget(oSecAtOnceSlider, 1, 3);
    tuningGrid->addWidget(new QLabel(QLocale().toString(OptionValues::kMaxSecAtOnce)), 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(files);
    layout->addWidget(search);
    layout->addWidget(tuning);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

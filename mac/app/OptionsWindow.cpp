#include "mac/app/OptionsWindow.h"

#include "mac/app/NamedWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QSlider* slider(const char* name) {
    auto* s = named(new QSlider(Qt::Horizontal), name);
    s->setRange(0, 10000);
    s->setSingleStep(100);
    s->setPageStep(1000);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(1000);
    return s;
}

}  // namespace

OptionsWindow::OptionsWindow() {
    setObjectName(QStringLiteral("OptionsWindow"));
    setWindowTitle(QStringLiteral("Options"));

    oDestinationFolder = named(new QLineEdit, "oDestinationFolder");
    oFileNamePrefix = named(new QLineEdit, "oFileNamePrefix");
    oRetrySlider = slider("oRetrySlider");
    oSecAtOnceSlider = slider("oSecAtOnceSlider");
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
    okButton->setDefault(true);

    auto* files = new QGroupBox(QStringLiteral("Recovered files"));
    auto* filesGrid = new QGridLayout(files);
    filesGrid->addWidget(new QLabel(QStringLiteral("Destination folder:")), 0, 0);
    filesGrid->addWidget(oDestinationFolder, 0, 1);
    filesGrid->addWidget(folderButton, 0, 2);
    filesGrid->addWidget(new QLabel(QStringLiteral("File name prefix:")), 1, 0);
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
    tuningGrid->addWidget(new QLabel(QStringLiteral("0")), 0, 1);
    tuningGrid->addWidget(oRetrySlider, 0, 2);
    tuningGrid->addWidget(new QLabel(QStringLiteral("10")), 0, 3);
    tuningGrid->addWidget(new QLabel(QStringLiteral("Sectors read at once:")), 1, 0);
    tuningGrid->addWidget(new QLabel(QStringLiteral("1")), 1, 1);
    tuningGrid->addWidget(oSecAtOnceSlider, 1, 2);
    tuningGrid->addWidget(new QLabel(QStringLiteral("2000")), 1, 3);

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

#include "recovery/app/screen1.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct ActionButton {
    const char* objectName;
    const char* caption;
};

// The captions are the English source texts of the page, line breaks included.
constexpr ActionButton kButtons[] = {
    {"LbSpeedButtonRecPhotos", "Recover\r\n&Photos"},
    {"LbSpeedButtonRecVideos", "Recover\r\n&Videos"},
    {"LbSpeedButtonRecFiles", "Recover\r\n&Files"},
    {"LbSpeedButtonBackupMedia", "&Backup\r\nMedia"},
    {"LbSpeedButtonEraseMedia", "&Wipe\r\nMedia"},
    {"LbSpeedButtonHelp", "&Help"},
};
}  // namespace

TFormScreen1::TFormScreen1(QWidget* parent) : QWidget(parent) {
    setObjectName("FormScreen1");
    setWindowTitle("$companyname$ $productnamelong$ $version$");

    auto* picture = new QLabel(this);
    picture->setObjectName("Image1");
    picture->setFixedSize(180, 300);
    picture->setStyleSheet(
        "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d4f91, stop:1 #6fa8dc);");

    auto* title = new QLabel("Select Action", this);
    title->setObjectName("LabelSelectAction");
    QFont titleFont = title->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    int index = 0;
    for (const ActionButton& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(b.objectName);
        button->setMinimumSize(150, 64);
        grid->addWidget(button, index / 2, index % 2);
        ++index;
    }

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addSpacing(12);
    right->addLayout(grid);
    right->addStretch();

    auto* page = new QHBoxLayout(this);
    page->addWidget(picture);
    page->addSpacing(16);
    page->addLayout(right);
}

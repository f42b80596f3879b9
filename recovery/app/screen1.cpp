#include "recovery/app/screen1.h"

#include "platform/base/FormatText.h"
#include "platform/base/ProgramPaths.h"
#include "recovery/app/WizardPage.h"
#include "recovery/app/mainform.h"
#include "recovery/app/screen2.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Logs "TFormScreen1.<name>" now and the same followed by " done" when it goes out of scope.
class Screen1Log : public LoggedCall {
public:
    explicit Screen1Log(const char* name)
        : LoggedCall(QStringLiteral("TFormScreen1.") + QLatin1String(name)) {}
};

struct ActionButton {
    const char* objectName;
    const char* caption;
    void (TFormScreen1::*handler)();
};

// The captions are the English source texts of the page, line breaks included.
constexpr ActionButton kButtons[] = {
    {"LbSpeedButtonRecPhotos", "Recover\r\n&Photos", &TFormScreen1::LbSpeedButtonRecPhotosClick},
    {"LbSpeedButtonRecVideos", "Recover\r\n&Videos", &TFormScreen1::LbSpeedButtonRecVideosClick},
    {"LbSpeedButtonRecFiles", "Recover\r\n&Files", &TFormScreen1::LbSpeedButtonRecFilesClick},
    {"LbSpeedButtonBackupMedia", "&Backup\r\nMedia", &TFormScreen1::LbSpeedButtonBackupMediaClick},
    {"LbSpeedButtonEraseMedia", "&Wipe\r\nMedia", &TFormScreen1::LbSpeedButtonEraseMediaClick},
    {"LbSpeedButtonHelp", "&Help", &TFormScreen1::LbSpeedButtonHelpClick},
};

}  // namespace

TFormScreen1::TFormScreen1(QWidget* parent) : QWidget(parent) {
    setObjectName("FormScreen1");
    setWindowTitle("$companyname$ $productnamelong$ $version$");

    QLabel* picture = NewWizardPicture(this);

    auto* title = new QLabel("Select Action", this);
    title->setObjectName("LabelSelectAction");
    SetWizardTitleFont(title);

    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    int index = 0;
    for (const ActionButton& b : kButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(b.objectName);
        button->setMinimumSize(150, 64);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this,
                [this, handler = b.handler] { (this->*handler)(); });
        grid->addWidget(button, index / 2, index % 2);
        ++index;
    }

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addSpacing(12);
    right->addLayout(grid);
    right->addStretch();

    // A larger window (maximised) leaves the buttons as they are: the room goes to the right.
    auto* page = new QHBoxLayout(this);
    page->addWidget(picture);
    page->addSpacing(16);
    page->addLayout(right);
    page->addStretch(1);
}

void TFormScreen1::chooseAction(const char* handler, TWizardAction action) {
    Screen1Log log(handler);
    Action = action;
    hide();
    if (FormScreen2 != nullptr)
        FormScreen2->show();
}

void TFormScreen1::LbSpeedButtonRecPhotosClick() {
    chooseAction("LbSpeedButtonRecPhotosClick", RecoverPhotos);
}

void TFormScreen1::LbSpeedButtonRecVideosClick() {
    chooseAction("LbSpeedButtonRecVideosClick", RecoverVideos);
}

void TFormScreen1::LbSpeedButtonRecFilesClick() {
    chooseAction("LbSpeedButtonRecFilesClick", RecoverFiles);
}

void TFormScreen1::LbSpeedButtonBackupMediaClick() {
    chooseAction("LbSpeedButtonBackupMediaClick", BackupDevice);
}

void TFormScreen1::LbSpeedButtonEraseMediaClick() {
    Screen1Log log("LbSpeedButtonEraseMediaClick");
    EraseMedia();
}

void TFormScreen1::LbSpeedButtonHelpClick() {
    Screen1Log log("LbSpeedButtonHelpClick");
    if (MainForm != nullptr)
        MainForm->MenuHelpContentsClick();
}

void TFormScreen1::EraseMedia() {
    Screen1Log log("EraseMedia");
    // The wiping program lies beside this program, whatever the current directory is; it is
    // started directly (no shell), without arguments, and not waited for.
    const QString program =
        QString::fromStdString(platform::programFolder()) + QLatin1String(kWipeProgram);
    if (!QProcess::startDetached(program, {})) {
        ShowPromptDialog(
            FormatText(TranslateText(QStringLiteral("Could not launch wipe utility: %s")),
                       {fmtStr(program)}),
            TMsgDlgType::Information, platform::PromptButtons::Ok);
    }
}

void TFormScreen1::FormActivate() {
    if (activated_)
        return;
    activated_ = true;
    Screen1Log log("FormActivate");
    activateWindow();
    setFocus();
}

void TFormScreen1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated_)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFormScreen1::closeEvent(QCloseEvent* event) {
    DebugLog(QStringLiteral("TFormScreen1.FormClose"));
    // Closing the first page ends the program, also while the results window is hidden.
    event->accept();
    QCoreApplication::quit();
}

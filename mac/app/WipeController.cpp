#include "mac/app/WipeController.h"

#include "mac/app/KEPController.h"
#include "mac/app/MediumSizeText.h"
#include "mac/app/OptionsController.h"
#include "mac/app/TranslateStrings.h"
#include "mac/engine/AlertPanel.h"
#include "mac/engine/EraseOutcome.h"
#include "mac/engine/EraseRefusal.h"
#include "mac/engine/EraseRun.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/Lang.h"
#include "mac/engine/MacLog.h"
#include "platform/qt/OffGuiThread.h"

#include <QEventLoop>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

WipeController::WipeController(KEPController* control)
    : KEPControl(control),
      optionsWindow(control->getOptionsController()),
      window_(std::make_unique<WipeWindow>()) {
    MacLog(QStringLiteral("init wipe controller"));
    translateStrings(window_.get());
    QObject::connect(window_->wipeButton, &QPushButton::clicked, [this] { WipeClick(); });
    QObject::connect(window_->cancelButton, &QPushButton::clicked, [this] { cancelClick(); });
    window_->onClose = [this] { cancelClick(); };
}

WipeController::~WipeController() {
    window_->onClose = nullptr;
}

void WipeController::show() {
    MacLog(QStringLiteral("show WipeController"));
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (bWiping)
        return;
    window_->clearOutcome();
    dev = KEPControl->sharedCurrDevice();
    if (!dev)
        return;
    window_->oDrive->setText(QString::fromStdString(dev->name()));
    window_->oBytesPerSector->setText(QString::number(dev->grossBytesPerSector()));
    window_->oTotalSize->setText(MediumSizeText(dev->totalSec(), dev->bytesPerSector()));
}

void WipeController::WipeClick() {
    if (bWiping || !dev)
        return;
    MacLog(QStringLiteral("User selected wipe utility"));
    const QString name = QString::fromStdString(dev->name());
    const int answer = RunAlertPanel(
        {MacText("Wipe Confirmaton"),
         MacText("Do you want to wipe '%1' ? (WARNING! this will destroy all data)").arg(name),
         {MacText("No"), MacText("Yes")}});
    if (answer != 1) {
        window_->hide();
        KEPControl->showActionWindow();
        return;
    }
    MacLog(QStringLiteral("Preparing wiping %1").arg(name));

    bWiping = true;
    stopRequested_ = false;
    window_->wipeButton->setEnabled(false);
    window_->clearOutcome();
    // The erase's modal session. It begins with the look at the machine's mounts and processes,
    // which takes a moment: it runs on a thread of its own and hands its answer back into the
    // session (Cancel meanwhile ends the erase before anything is opened). Then one run of
    // sectors is written per turn of a zero-interval timer, so that the window and Cancel are
    // served between two runs.
    enum class Outcome { Cancelled, Refused, OpenFailed, Erased };
    Outcome outcome = Outcome::Cancelled;
    QString refusal;
    std::exception_ptr lookFailure;
    std::optional<mac::EraseRun> run;
    QEventLoop session;
    session_ = &session;
    // What the looks hand back goes nowhere once the session has ended.
    QObject looks;
    const auto lookAtMedium = [&](std::function<void(const mac::EraseRefusal&)> then) {
        const std::shared_ptr<mac::GStorageDevice> device = dev;
        const platform::CatalogueRoots roots = KEPControl->catalogueRoots();
        platform::StartOffGuiThread<mac::EraseRefusal>(
            &looks, [device, roots] { return mac::eraseRefusal(*device, roots); },
            [&session, &lookFailure, then](mac::EraseRefusal checked, std::exception_ptr failure) {
                if (failure) {
                    lookFailure = failure;
                    session.quit();
                    return;
                }
                then(checked);
            });
    };
    bool inTurn = false;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (inTurn)
            return;
        if (stopRequested_ || run->done()) {
            session.quit();
            return;
        }
        inTurn = true;
        run->step();
        window_->oProgress->setValue(run->percent());
        inTurn = false;
        if (run->done())
            session.quit();
    });
    lookAtMedium([&](const mac::EraseRefusal& checked) {
        if (stopRequested_) {
            session.quit();
            return;
        }
        refusal = mac::eraseRefusalText(checked);
        if (!refusal.isEmpty()) {
            outcome = Outcome::Refused;
            session.quit();
            return;
        }
        if (!dev->openDevice(true, true)) {
            MacLog(QStringLiteral("Error opening device: %1").arg(dev->lastErrno()));
            if (dev->lastErrno() != EBUSY) {
                outcome = Outcome::OpenFailed;
                session.quit();
                return;
            }
            // Claimed by the system or a program since the look: a medium in use, not a bad
            // card. Who it is is looked up once more.
            // The open's own words stand until the look names more (also when Cancel ends
            // the session before the look's answer).
            outcome = Outcome::Refused;
            refusal = dev->lastErrorText();
            lookAtMedium([&session, &refusal](const mac::EraseRefusal& again) {
                if (const QString named = mac::eraseRefusalText(again); !named.isEmpty())
                    refusal = named;
                session.quit();
            });
            return;
        }
        run.emplace(*dev, dev->totalSec(), dev->bytesPerSector(), optionsWindow->secAtOnce(),
                    optionsWindow->retryCount());
        run->onFirstFailure = [this] { showWriteErrorAlert(); };
        outcome = Outcome::Erased;
        MacLog(QStringLiteral("Starting wiping..."));
        turn.start();
    });
    session.exec();
    turn.stop();
    session_ = nullptr;

    if (outcome == Outcome::Erased) {
        const bool flushed = dev->flushDevice();
        const QString flushError = dev->lastErrorText();
        if (!flushed)
            MacLog(QStringLiteral("Error flushing device: %1")
                       .arg(QString::fromStdString(dev->lastError())));
        dev->closeDevice();
        MacLog(QStringLiteral("Wiping done"));
        bWiping = false;
        window_->wipeButton->setEnabled(true);
        showEnd(*run, flushed);
        reportIncomplete(*run, flushed ? QString() : flushError);
        return;
    }
    bWiping = false;
    window_->oProgress->setValue(0);
    window_->wipeButton->setEnabled(true);
    if (lookFailure)
        std::rethrow_exception(lookFailure);  // as if the look had run here
    switch (outcome) {
        case Outcome::Cancelled:
            MacLog(QStringLiteral("Wiping cancelled before it started"));
            return;
        case Outcome::Refused:
            MacLog(QStringLiteral("Wiping refused: %1").arg(refusal));
            RunAlertPanel({MacText("Cannot erase media"),
                           MacText("'%1' was not erased: %2.").arg(name, refusal),
                           {MacText("OK")}});
            return;
        case Outcome::OpenFailed:
            showWriteErrorAlert(dev->lastErrorText());
            return;
        case Outcome::Erased:
            return;
    }
}

// The window tells how the erase ended: the bar stays where the erase got to (full when every
// sector was handled). An erase cancelled part of the way is told in a box as well: Cancel has
// hidden the window.
void WipeController::showEnd(const mac::EraseRun& run, bool flushed) {
    const QString name = QString::fromStdString(dev->name());
    const QString status = mac::eraseOutcomeText(name, run, flushed);
    window_->showOutcome(status, run.percent());
    if (!run.done())
        RunAlertPanel(
            {MacText("Erase cancelled"), status, {MacText("OK")}, AlertStyle::Informational});
}

void WipeController::reportIncomplete(const mac::EraseRun& run, const QString& flushError) {
    QStringList problems;
    if (run.skippedSectors() > 0)
        problems << MacText(
                        "%1 of %2 sectors could not be written and still hold their old data "
                        "(sectors %3).")
                        .arg(run.skippedSectors())
                        .arg(dev->totalSec())
                        .arg(run.skippedText());
    if (!flushError.isEmpty())
        problems << MacText("The zeros written could not be confirmed on the media: %1.")
                        .arg(flushError);
    if (problems.isEmpty())
        return;
    RunAlertPanel(
        {MacText("Erase not complete"),
         MacText("'%1' was not erased completely.").arg(QString::fromStdString(dev->name())) +
             QLatin1Char('\n') + problems.join(QLatin1Char('\n')),
         {MacText("OK")}});
}

void WipeController::cancelClick() {
    if (session_) {
        stopRequested_ = true;
        session_->quit();
    }
    window_->hide();
    KEPControl->showActionWindow();
}

void WipeController::showWriteErrorAlert(const QString& detail) {
    QString message = MacText(
        "This can indicate a severe problem with the media or a damaged card. Try "
        "re-running the wipe, if the error occurs repeatedly check if the media is seated "
        "properly and all cables are securely in place. If this does not help you may "
        "want to format the card in the reader, *CAUTION* if you format the media or use "
        "the prep utility data may become irretrievable.");
    if (!detail.isEmpty())
        message += QStringLiteral("\n\n") + detail;
    RunAlertPanel({MacText("Error writing to media"), message, {MacText("OK")}});
}

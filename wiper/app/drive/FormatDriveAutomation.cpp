/*
 * Drives the format window for one removable volume as a wipe step. FormatDrive finds the volume,
 * reads its source and checks that a formatting tool is installed. Only then does it install an
 * application event filter and a poll timer and open CFormatDlg modally. The filter decorates the
 * window at its first Show and answers its confirm and completion boxes. Start's startPressed
 * signal starts the poll, and the poll clicks Close once Start is enabled again. All of these
 * share one module-wide FormatState, which is set up before exec and cleared after it.
 */
#include "wiper/app/drive/FormatDriveAutomation.h"

#include <optional>
#include <utility>

#include "platform/desktop/Prompt.h"
#include "platform/devices/RemovableVolumes.h"
#include "wiper/app/browser/VolumeListing.h"
#include "wiper/app/browser/VolumeNames.h"
#include "wiper/app/drive/CFormatDlg.h"
#include "wiper/app/drive/FormatCommand.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

namespace res = skarvel::res;

// The period of the finished poll, which only starts once Start has been pressed.
constexpr int kFinishedPollMs = 1000;

// The one format operation at a time.
struct FormatState {
    QString label;
    // The volumes of a look the caller made just before; none: FormatDrive looks itself.
    std::optional<platform::RemovableVolumes> volumes;
    bool quick = false;
    // Set by SetJapaneseUI; the constructor leaves it as it was, so it carries over to later
    // calls.
    bool japanese = false;
    // While true, a second FormatDrive returns Failed at once instead of opening another window.
    bool running = false;
    QPointer<CFormatDlg> dialog;
    // Makes Decorate run only at the first Show of this call's window; it is reset before and
    // after exec.
    bool decorated = false;
    // QPointer fields become null if the dialog deletes its labels, so OnStartPressed tests them
    // before use.
    QPointer<QLabel> explanation;
    QPointer<QLabel> warning;
    QPointer<QLabel> prompt;
    // Points at the QTimer on FormatDrive's stack; it is null outside that call.
    QTimer* finishedPoll = nullptr;
};

// A function-local static, built on first use, so the state exists before any
// FormatDriveAutomation does.
FormatState& state() {
    static FormatState s;
    return s;
}

// Used for every refusal before the window opens; it has no owner, and its text includes the label
// when one was requested.
void ShowFormatErrorBox(const QString& label) {
    const QString notPossible = skarvel::LoadResString(res::IDS_FORMAT_NOT_POSSIBLE);
    platform::PromptRequest request;
    request.caption = skarvel::LoadResString(res::IDS_FORMAT_ERROR_CAPTION);
    request.text = label.isEmpty()
                       ? skarvel::FormatResString(res::IDS_FORMAT_EMPTY_LABEL, {notPossible})
                       : skarvel::FormatResString(res::IDS_FORMAT_SET_LABEL, {notPossible, label});
    request.icon = platform::PromptIcon::Warning;
    request.buttons = platform::PromptButtons::Ok;
    request.hasOwner = false;
    platform::showPrompt(request);
}

// Shows what the card will be formatted as, and lets nothing of it be changed: the label field
// gets the requested label and the quick box the quick request; capacity, file system,
// allocation size, label and options stay in view, greyed.
void ShowFormatSettings(CFormatDlg& dialog) {
    const FormatState& s = state();
    if (auto* label = dialog.findChild<QLineEdit*>(QStringLiteral("volumeLabel")))
        label->setText(s.label);
    if (auto* quick = dialog.findChild<QCheckBox*>(QStringLiteral("quickFormat")))
        quick->setChecked(s.quick);
    for (const char* name :
         {"capacity", "fileSystem", "allocationSize", "volumeLabel", "formatOptions"})
        if (auto* control = dialog.findChild<QWidget*>(QLatin1String(name)))
            control->setEnabled(false);
}

// A text above the settings, at position at of the window's layout.
QLabel* AddText(CFormatDlg& dialog, const QString& name, int stringId, int at,
                Qt::Alignment alignment) {
    // The label is a child of the dialog, so it goes with it. It is inserted only when the
    // dialog's layout is a box layout.
    auto* label = new QLabel(skarvel::LoadResString(stringId), &dialog);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout()))
        layout->insertWidget(at, label);
    label->setAlignment(alignment | Qt::AlignTop);
    // With a Japanese interface, each added text gets a fixed 10-pixel normal-weight Arial font.
    if (state().japanese) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(10);
        font.setWeight(QFont::Normal);
        label->setFont(font);
    }
    label->show();
    return label;
}

// Runs on startPressed, before the dialog acts: the explanation changes to the gathering text, the
// warning and prompt are hidden, and the poll starts.
void OnStartPressed() {
    FormatState& s = state();
    if (s.explanation)
        s.explanation->setText(skarvel::LoadResString(res::IDS_FORMAT_GATHERING));
    if (s.warning)
        s.warning->hide();
    if (s.prompt)
        s.prompt->hide();
    if (s.finishedPoll != nullptr)
        s.finishedPoll->start(kFinishedPollMs);
}

// While Start is disabled the format runs; enabled again, it has ended: Close is pressed.
void OnFinishedPoll() {
    FormatState& s = state();
    if (!s.dialog)
        return;
    auto* start = s.dialog->findChild<QPushButton*>(QStringLiteral("start"));
    // A missing Start, or one still disabled, means the format is running, so the poll waits for
    // its next tick.
    if (start == nullptr || !start->isEnabled())
        return;
    s.finishedPoll->stop();
    if (auto* close = s.dialog->findChild<QPushButton*>(QStringLiteral("close")))
        QMetaObject::invokeMethod(close, &QAbstractButton::click, Qt::QueuedConnection);
}

// Called once, at the window's first Show. It retitles the window, greys the settings and inserts
// three texts at layout positions 0, 1 and 2 above them. decorated is set first, so the title
// filter accepts the new title.
void Decorate(CFormatDlg& dialog) {
    FormatState& s = state();
    s.decorated = true;
    dialog.setWindowTitle(skarvel::LoadResString(res::IDS_WIPE_DRIVE_TITLE));
    ShowFormatSettings(dialog);
    s.explanation = AddText(dialog, QStringLiteral("formatExplanation"),
                            res::IDS_FORMAT_EXPLANATION, 0, Qt::AlignLeft);
    s.warning =
        AddText(dialog, QStringLiteral("formatWarning"), res::IDS_FORMAT_WARNING, 1, Qt::AlignLeft);
    s.warning->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    s.prompt = AddText(dialog, QStringLiteral("formatPrompt"), res::IDS_FORMAT_PROMPT, 2,
                       Qt::AlignHCenter);
    // The window grows to hold the texts above the settings.
    if (QLayout* layout = dialog.layout()) {
        // The width stays the same. The height is what the layout needs at that width, but never
        // less than the current height; setFixedSize also stops the user from resizing.
        const int width = dialog.width();
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                       : layout->totalSizeHint().height();
        dialog.setFixedSize(width, std::max(height, dialog.height()));
    }
    // The dialog is the context, so the connection ends when the dialog is destroyed.
    QObject::connect(&dialog, &CFormatDlg::startPressed, &dialog, &OnStartPressed);
}

// Answers a box of the format window with its OK or Yes button, else its Cancel or No.
void Answer(QMessageBox* box) {
    // The first button with an accept or yes role wins; failing that, Cancel, then No. The click
    // is queued so it happens after the Show event has been handled.
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : box->buttons()) {
        const QMessageBox::ButtonRole role = box->buttonRole(b);
        if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
            button = b;
            break;
        }
    }
    if (button == nullptr)
        button = box->button(QMessageBox::Cancel) != nullptr ? box->button(QMessageBox::Cancel)
                                                             : box->button(QMessageBox::No);
    if (button != nullptr)
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

class FormatWindowFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        FormatState& s = state();
        if (!s.dialog)
            return false;
        // Only Show and title changes are acted on. The filter always returns false, so every
        // event still reaches its object.
        if (event->type() == QEvent::Show) {
            // Boxes with another parent or another object name fall through, so "formatError"
            // stays up for the user to read.
            if (watched == s.dialog && !s.decorated) {
                Decorate(*s.dialog);
            } else if (auto* box = qobject_cast<QMessageBox*>(watched);
                       box != nullptr && box->parentWidget() == s.dialog &&
                       (box->objectName() == QLatin1String("formatConfirm") ||
                        box->objectName() == QLatin1String("formatComplete"))) {
                Answer(box);
            }
        } else if (event->type() == QEvent::WindowTitleChange && watched == s.dialog &&
                   s.decorated) {
            const QString title = skarvel::LoadResString(res::IDS_WIPE_DRIVE_TITLE);
            if (s.dialog->windowTitle() != title)
                s.dialog->setWindowTitle(title);
        }
        return false;
    }
};

}  // namespace

// Only the label and the stored volumes are reset.
FormatDriveAutomation::FormatDriveAutomation() {
    state().label.clear();
    state().volumes.reset();
}

void FormatDriveAutomation::SetVolumes(platform::RemovableVolumes volumes) {
    state().volumes = std::move(volumes);
}

void FormatDriveAutomation::SetJapaneseUI(bool japanese) {
    state().japanese = japanese;
}

int FormatDriveAutomation::FormatDrive(QWidget* owner, const QString& root, bool quick,
                                       const QString& label) {
    FormatState& s = state();
    if (s.running)
        return Failed;
    s.quick = quick;
    // Kept to 11 characters, the longest label the window takes.
    s.label = label.left(11);

    // Given volumes serve one call only: exchange empties them, so the next call looks again
    // unless SetVolumes is called.
    const platform::RemovableVolumes volumes =
        s.volumes ? *std::exchange(s.volumes, std::nullopt) : ListRemovableVolumes();
    QString mountPoint = root;
    // Trailing slashes are dropped but "/" is kept: "/media/card//" becomes "/media/card".
    while (mountPoint.size() > 1 && mountPoint.endsWith('/'))
        mountPoint.chop(1);
    const platform::RemovableVolume* found = volumes.volumeOf(mountPoint.toStdString());
    // The volume found must be mounted exactly at root, not merely hold it, and must not be the
    // system disk.
    if (found == nullptr || QString::fromStdString(found->mountPoint) != mountPoint ||
        found->systemDisk) {
        ShowFormatErrorBox(s.label);
        return Failed;
    }
    CFormatDlg::Volume volume;
    volume.mountPoint = mountPoint;
    volume.source = QString::fromStdString(found->source);
    volume.fileSystem = QString::fromStdString(found->fileSystem);
    volume.label = QString::fromStdString(found->label);
    volume.displayName = VolumeDisplayName(*found);
    if (!CFormatDlg::ReadSourceFacts(volume)) {
        ShowFormatErrorBox(s.label);
        return Failed;
    }
    // A probe with only the source and file system is enough to learn which program would run; its
    // path is empty when the tool is missing.
    FormatRequest probe;
    probe.source = volume.source;
    probe.fileSystem = CFormatDlg::FileSystemToFormat(volume);
    if (FormatToolPath(BuildFormatCommand(probe).program).isEmpty()) {
        ShowFormatErrorBox(s.label);
        return NotSupported;
    }

    s.running = true;
    s.decorated = false;
    // The filter and timer live in this stack frame, so the filter is removed and finishedPoll is
    // cleared before returning.
    FormatWindowFilter filter;
    QTimer finishedPoll;
    QObject::connect(&finishedPoll, &QTimer::timeout, &OnFinishedPoll);
    s.finishedPoll = &finishedPoll;
    qApp->installEventFilter(&filter);
    int result = Failed;
    {
        // The dialog is scoped so that it is destroyed, waiting for a running format, before the
        // filter is removed.
        CFormatDlg dialog(owner, volume);
        s.dialog = &dialog;
        dialog.exec();
        // Only the window's last format counts; a window closed without formatting gives Failed.
        result = dialog.Formatted() ? Formatted : Failed;
        s.dialog = nullptr;
    }
    qApp->removeEventFilter(&filter);
    s.finishedPoll = nullptr;
    s.running = false;
    s.decorated = false;
    return result;
}

// The format automation on real volumes: a FAT image mounted by fusefat and an NTFS image mounted
// by ntfs-3g, registered as removable through the device table. The format window shows up as
// "Wipe Drive" with only its texts, Start and Close; after Start its own confirmation and
// completion boxes are answered, the volume is quick-formatted with an empty label and mounted
// again, and the window closes. A box of someone else stays unanswered; a volume in use is
// refused with the reason in the window's error box, nothing written. Needs root for FUSE; skips
// with the reason otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <functional>
#include <optional>

#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"
#include "platform/devices/VolumeLabel.h"
#include "support/BuildFixture.h"
#include "support/ScopedEnvironment.h"
#include "wiper/app/drive/FormatDriveAutomation.h"
#include "wiper/resources/LanguageLibrary.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Picks both the image recipe and the FUSE mounter in RemovableImage, and gives the parameter of
// FormatDriveOn.
enum class Kind { Fat, Ntfs };

// Found by GoogleTest through argument-dependent lookup, so failure messages name the parameter
// instead of dumping its bytes.
void PrintTo(Kind k, std::ostream* os) {
    *os << (k == Kind::Fat ? "Fat" : "Ntfs");
}

// 18 bytes repeated 200 times, 3600 bytes in all, long enough that finding it in the raw image
// after a quick format cannot be chance.
const QByteArray kOldContent = QByteArray("OLD-PHOTO-CONTENT-").repeated(200);

// Compares the exact string of each mount entry, so a mount point spelled with a trailing slash
// would not match.
bool mountedAt(const QString& mountPoint) {
    for (const platform::MountEntry& entry : platform::readMountInfo())
        if (entry.mountPoint == mountPoint.toStdString())
            return true;
    return false;
}

// An unreadable file gives an empty array, so two unreadable images would compare equal.
QByteArray hashOf(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// A copy of a blank image, mounted through FUSE with one old file on it and registered as the
// removable drive E of the device table.
class RemovableImage {
public:
    // Every early return leaves skip_ set, which makes ready() false; the root check comes first
    // so no fixture is built for a run that will skip anyway.
    explicit RemovableImage(Kind kind) {
        if (::geteuid() != 0) {
            skip_ = "needs root to mount through FUSE";
            return;
        }
        const bool fat = kind == Kind::Fat;
        // FAT16 on 32 MB or NTFS on 16 MB, both labelled OLDCARD; the fixture is built by name and
        // copied below, so each test formats its own copy.
        const testsupport::BuiltFixture blank =
            fat ? testsupport::toolFixture(
                      "formatdrive-fat16",
                      {{"truncate", "-s", "32M", "{dir}/volume.img"},
                       {"mkfs.fat", "-F", "16", "-n", "OLDCARD", "{dir}/volume.img"}})
                : testsupport::toolFixture(
                      "formatdrive-ntfs",
                      {{"truncate", "-s", "16M", "{dir}/volume.img"},
                       {"mkntfs", "-F", "-Q", "-q", "-L", "OLDCARD", "{dir}/volume.img"}});
        const QString mounter = fat ? "fusefat" : "ntfs-3g";
        // Missing tools are reported ahead of a build error so the skip reason names the cause.
        if (blank.missing || testsupport::findTool(mounter).isEmpty()) {
            skip_ = "the tools for the image are not installed";
            return;
        }
        if (!blank.error.isEmpty()) {
            skip_ = blank.error;
            return;
        }
        image_ = dir_.filePath("volume.img");
        mountPoint_ = dir_.filePath("card");
        QString log;
        // fusefat is given "-o rw+" ahead of the paths while ntfs-3g gets none; the << appends
        // image and mount point to whichever list was chosen, and any failing step skips with the
        // mounter's log.
        if (!QFile::copy(blank.file("volume.img"), image_) || !QDir().mkpath(mountPoint_) ||
            !testsupport::runTool(
                mounter, (fat ? QStringList{"-o", "rw+"} : QStringList{}) << image_ << mountPoint_,
                &log)) {
            skip_ = "cannot mount the image: " + log;
            return;
        }
        // Written through the mount, so the bytes land inside the image; a short write counts as
        // failure.
        QFile old(mountPoint_ + "/OLDPHOTO.JPG");
        if (!old.open(QIODevice::WriteOnly) || old.write(kOldContent) != kOldContent.size()) {
            skip_ = "cannot write on the volume";
            return;
        }
        old.close();
        // Names drive E as removable and points it at the copied image; the open result is not
        // checked, so a failure shows up later in the tests.
        QFile table(dir_.filePath("devices.ini"));
        table.open(QIODevice::WriteOnly);
        table.write("[E]\npath=volume.img\nmedia=removable\n");
        table.close();
        // Kept in a member so the variable lives as long as the image.
        environment_.emplace("TEMBRIX_DEVICE_TABLE", table.fileName().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so the unmount happens before dir_ removes
    // the folder holding the image and mount point.
    ~RemovableImage() {
        // Detached lazily when busy, so that no mount outlives the test.
        if (!mountPoint_.isEmpty() && mountedAt(mountPoint_) &&
            !testsupport::runTool("umount", {mountPoint_}))
            testsupport::runTool("umount", {"-l", mountPoint_});
    }

    bool ready() const { return skip_.isEmpty(); }
    std::string skipReason() const { return skip_.toStdString(); }
    const QString& image() const { return image_; }
    const QString& mountPoint() const { return mountPoint_; }
    // Hidden entries count too, so an empty list really means nothing is left on the volume.
    QStringList entries() const {
        return QDir(mountPoint_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir dir_;
    QString image_;
    QString mountPoint_;
    QString skip_;
    std::optional<testsupport::ScopedEnvironment> environment_;
};

// What the user would see of the format window, and the user's own hand: it presses Start once
// the window is up and answers the window's error box; every box shown is noted by name.
class FormatWindowUser : public QObject {
public:
    // Starts watching as soon as it exists: the event filter sees every box shown anywhere in the
    // application, and the 20 ms timer looks for the format window and its error box; both fire
    // only while FormatDrive runs an event loop.
    explicit FormatWindowUser(std::function<void(QWidget&)> onWindow = {},
                              const char* press = "start")
        : onWindow_(std::move(onWindow)), press_(press) {
        qApp->installEventFilter(this);
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(20);
    }
    // Removes the application-wide filter so later tests do not feed a destroyed object.
    ~FormatWindowUser() override { qApp->removeEventFilter(this); }

    // A snapshot of the format window taken once, when it is first seen.
    struct Seen {
        QString title;
        QStringList visibleControls;
        QStringList enabledSettings;
        QString capacity, fileSystem;
        QString explanation, warning, prompt;
        QString labelText;
        bool quickChecked = false;
    };
    std::optional<Seen> seen;
    QStringList boxesShown;
    QString errorText;

protected:
    // Records the object name of each message box at the moment it shows, in order, and never
    // consumes the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr)
            boxesShown << watched->objectName();
        return false;
    }

private:
    // The seen and errorText guards make each window be handled once even though the timer keeps
    // firing.
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (w->objectName() == "formatDialog" && !seen) {
                Seen s;
                s.title = w->windowTitle();
                // A control counts as visible only when it has a non-empty size, so a widget
                // squeezed to nothing is reported as hidden.
                for (const char* name :
                     {"capacity", "fileSystem", "allocationSize", "volumeLabel", "formatOptions",
                      "quickFormat", "progress", "start", "close", "formatExplanation",
                      "formatWarning", "formatPrompt"})
                    if (QWidget* c = w->findChild<QWidget*>(name);
                        c != nullptr && c->isVisible() && !c->size().isEmpty())
                        s.visibleControls << name;
                for (const char* name :
                     {"capacity", "fileSystem", "allocationSize", "volumeLabel", "quickFormat"})
                    if (QWidget* c = w->findChild<QWidget*>(name); c != nullptr && c->isEnabled())
                        s.enabledSettings << name;
                if (auto* box = w->findChild<QComboBox*>("capacity"))
                    s.capacity = box->currentText();
                if (auto* box = w->findChild<QComboBox*>("fileSystem"))
                    s.fileSystem = box->currentText();
                // An absent label reads "(none)", which keeps it distinct from a label with empty
                // text.
                auto text = [&](const char* name) {
                    auto* label = w->findChild<QLabel*>(name);
                    return label != nullptr ? label->text() : QString("(none)");
                };
                s.explanation = text("formatExplanation");
                s.warning = text("formatWarning");
                s.prompt = text("formatPrompt");
                if (auto* edit = w->findChild<QLineEdit*>("volumeLabel"))
                    s.labelText = edit->text();
                if (auto* quick = w->findChild<QAbstractButton*>("quickFormat"))
                    s.quickChecked = quick->isChecked();
                seen = s;
                // onWindow_ runs before the press, so anything it shows appears ahead of the
                // format's own boxes.
                if (onWindow_)
                    onWindow_(*w);
                // Queued so the click runs from the event loop after look() returns, not inside
                // the timer handler.
                QMetaObject::invokeMethod(w->findChild<QPushButton*>(press_),
                                          &QAbstractButton::click, Qt::QueuedConnection);
            }
            if (w->objectName() == "formatError" && errorText.isEmpty()) {
                // The cast rests on the object name alone.
                auto* box = static_cast<QMessageBox*>(w);
                errorText = box->text();
                QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click,
                                          Qt::QueuedConnection);
            }
        }
    }

    std::function<void(QWidget&)> onWindow_;
    const char* press_;
    QTimer poll_;
};

class FormatDriveOn : public testing::TestWithParam<Kind> {};

// Runs once per Kind: the format window is snapshotted, Start pressed, and the resulting volume,
// image and box order checked.
TEST_P(FormatDriveOn, QuickFormatsWithAnEmptyLabelAndMountsAgainLeavingOthersBoxesAlone) {
    const bool fat = GetParam() == Kind::Fat;
    RemovableImage volume(GetParam());
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    // Parent of the foreign box and owner passed to FormatDrive, so the foreign box sits beside
    // the format window.
    QWidget owner;
    QMessageBox foreign(QMessageBox::Question, "Another program", "Someone else's question",
                        QMessageBox::Yes | QMessageBox::No, &owner);
    foreign.setObjectName("foreign");
    // Shows the foreign box while the format window is up; only the FAT run saves the screenshot
    // into the docs folder.
    FormatWindowUser user([&](QWidget& window) {
        // Shown while the format window runs, answered by nobody.
        foreign.show();
        if (fat)
            window.grab().save(QStringLiteral(TEMBRIX_SOURCE_DIR "/docs/wiper-format.png"));
    });

    FormatDriveAutomation automation;
    const int result = automation.FormatDrive(&owner, volume.mountPoint(), true, QString());

    EXPECT_EQ(result, FormatDriveAutomation::Formatted);
    ASSERT_TRUE(user.seen.has_value());
    EXPECT_EQ(user.seen->title, skarvel::LoadResString(res::IDS_WIPE_DRIVE_TITLE));
    // What the card will be formatted as is in view, with room of its own, and cannot be
    // changed.
    EXPECT_EQ(user.seen->visibleControls,
              QStringList({"capacity", "fileSystem", "allocationSize", "volumeLabel",
                           "formatOptions", "quickFormat", "progress", "start", "close",
                           "formatExplanation", "formatWarning", "formatPrompt"}));
    // Every setting must be disabled; on failure the names of the enabled ones are printed.
    EXPECT_TRUE(user.seen->enabledSettings.isEmpty())
        << user.seen->enabledSettings.join(' ').toStdString();
    EXPECT_EQ(user.seen->fileSystem, fat ? "FAT" : "NTFS");
    EXPECT_TRUE(user.seen->capacity.endsWith(" MB")) << user.seen->capacity.toStdString();
    EXPECT_FALSE(user.seen->explanation.contains("Windows"));
    EXPECT_EQ(user.seen->explanation, skarvel::LoadResString(res::IDS_FORMAT_EXPLANATION));
    EXPECT_EQ(user.seen->warning, skarvel::LoadResString(res::IDS_FORMAT_WARNING));
    EXPECT_EQ(user.seen->prompt, skarvel::LoadResString(res::IDS_FORMAT_PROMPT));
    EXPECT_EQ(user.seen->labelText, "");
    EXPECT_TRUE(user.seen->quickChecked);
    // foreign comes first because it is shown in onWindow before the queued Start click runs; the
    // two format boxes follow.
    EXPECT_EQ(user.boxesShown, QStringList({"foreign", "formatConfirm", "formatComplete"}));
    EXPECT_TRUE(user.errorText.isEmpty()) << user.errorText.toStdString();
    // Still visible with no button clicked proves the automation answered only its own boxes;
    // hidden before the test ends.
    EXPECT_TRUE(foreign.isVisible());
    EXPECT_EQ(foreign.clickedButton(), nullptr);
    foreign.hide();

    // Mounted again, empty, with no label; quick: the old bytes are still in the image (the
    // free-space wipe that follows is what removes them).
    EXPECT_TRUE(mountedAt(volume.mountPoint()));
    EXPECT_TRUE(volume.entries().isEmpty()) << volume.entries().join(' ').toStdString();
    EXPECT_EQ(platform::probeVolumeLabel(volume.image().toStdString()), "");
    EXPECT_EQ(platform::probeFileSystemType(volume.image().toStdString()), fat ? "vfat" : "ntfs");
    QFile image(volume.image());
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    // Reads the whole image: a quick format rewrites only the structures, so the old file's bytes
    // survive.
    EXPECT_TRUE(image.readAll().contains(kOldContent));
    if (fat) {
        QString log;
        // -n checks without repairing, so the image stays as the format left it.
        EXPECT_TRUE(testsupport::runTool("fsck.fat", {"-n", volume.image()}, &log))
            << log.toStdString();
    }
    // The new volume takes files.
    QFile fresh(volume.mountPoint() + "/NEW.TXT");
    EXPECT_TRUE(fresh.open(QIODevice::WriteOnly) && fresh.write("new") == 3);
}

// The name generator gives readable test names ending in Fat and Ntfs instead of indexes.
INSTANTIATE_TEST_SUITE_P(Volumes, FormatDriveOn, testing::Values(Kind::Fat, Kind::Ntfs),
                         [](const auto& p) { return p.param == Kind::Fat ? "Fat" : "Ntfs"; });

TEST(FormatDriveClosed, ClosingTheWindowInsteadOfStartFailsAndLeavesTheVolumeAsItWas) {
    RemovableImage volume(Kind::Fat);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    ::sync();
    const QByteArray before = hashOf(volume.image());
    // Presses Close instead of Start, so no confirmation or completion box may appear.
    FormatWindowUser user({}, "close");
    FormatDriveAutomation automation;
    EXPECT_EQ(automation.FormatDrive(nullptr, volume.mountPoint(), true, QString()),
              FormatDriveAutomation::Failed);
    ASSERT_TRUE(user.seen.has_value());
    EXPECT_TRUE(user.boxesShown.isEmpty());
    EXPECT_TRUE(mountedAt(volume.mountPoint()));
    EXPECT_EQ(hashOf(volume.image()), before);
}

// In German the window speaks German throughout, its size written the German way; closed,
// nothing is written.
TEST(FormatDriveGerman, TheWindowSpeaksGermanAndWritesSizesTheGermanWay) {
    RemovableImage volume(Kind::Fat);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    QString error;
    const std::unique_ptr<skarvel::LanguageLibrary> german =
        skarvel::LanguageLibrary::Load(QStringLiteral(SKARVEL_GERMAN_LIBRARY), &error);
    ASSERT_NE(german, nullptr) << error.toStdString();
    const skarvel::ScopedResourceHandle inForce(german->module());
    // Saved and restored right after FormatDrive returns, before any assertion can end the test
    // with the German locale still set.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FormatWindowUser user(
        [](QWidget& window) {
            window.grab().save(QStringLiteral(TEMBRIX_SOURCE_DIR "/docs/wiper-format-de.png"));
        },
        "close");
    FormatDriveAutomation automation;
    const int result = automation.FormatDrive(nullptr, volume.mountPoint(), true, QString());
    QLocale::setDefault(before);
    EXPECT_EQ(result, FormatDriveAutomation::Failed);
    ASSERT_TRUE(user.seen.has_value());
    EXPECT_EQ(user.seen->title, "Datenträger überschreiben");
    EXPECT_TRUE(user.seen->explanation.contains("Dateimanager"));
    EXPECT_TRUE(user.seen->prompt.contains("Schließen"));
    // The 32 MB image in the German locale, with a decimal comma.
    EXPECT_EQ(user.seen->capacity, "32,0 MB");
}

TEST(FormatDriveBusy, AVolumeInUseIsRefusedWithTheProgramNamedAndNothingIsWritten) {
    RemovableImage volume(Kind::Fat);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    ::sync();
    const QByteArray before = hashOf(volume.image());
    QProcess writer;
    writer.setStandardOutputFile(QProcess::nullDevice());
    writer.setStandardErrorFile(QProcess::nullDevice());
    // The shell opens the old file for appending on descriptor 3 and then becomes sleep, which
    // keeps that descriptor open on the volume.
    writer.start("sh", {"-c", "exec 3>>\"$1\"; exec sleep 3600", "sh",
                        volume.mountPoint() + "/OLDPHOTO.JPG"});
    ASSERT_TRUE(writer.waitForStarted());
    // Waits up to 500 × 10 ms, 5 seconds, until the process reads as sleep, so the exec has
    // happened and the file is held before formatting starts.
    for (int i = 0;
         i < 500 && platform::readProcess(static_cast<pid_t>(writer.processId())).name != "sleep";
         ++i)
        ::usleep(10000);

    FormatWindowUser user;
    FormatDriveAutomation automation;
    const int result = automation.FormatDrive(nullptr, volume.mountPoint(), true, QString());
    // Killed straight after so the destructor can unmount the volume.
    writer.kill();
    writer.waitForFinished();

    EXPECT_EQ(result, FormatDriveAutomation::Failed);
    // The error box is the user's to read: the automation answered only the confirmation.
    EXPECT_EQ(user.boxesShown, QStringList({"formatConfirm", "formatError"}));
    EXPECT_TRUE(user.errorText.contains("in use by sleep (process"))
        << user.errorText.toStdString();
    EXPECT_TRUE(mountedAt(volume.mountPoint()));
    EXPECT_TRUE(volume.entries().contains("OLDPHOTO.JPG"));
    // Identical hashes show nothing reached the image, the refusal came before any write.
    EXPECT_EQ(hashOf(volume.image()), before);
}

}  // namespace

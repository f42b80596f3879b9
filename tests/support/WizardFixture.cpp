/*
 * Sets up one shared world for the wizard tests and a fixture that drives the program's forms. A
 * global test environment makes a cache folder, sparse disk images and a device table pointing at
 * them, and starts the recovery program once before any test. Each Wizard fixture creates the main
 * form, first page, folder picker, input form and device page, publishes them through the
 * program's global pointers, records every prompt and file dialog, and answers the modal folder
 * picker from a timer. Its destructor removes the work folders a test left, so the next test
 * starts clean.
 */
#include "support/WizardFixture.h"

#include "platform/base/ProgramPaths.h"

#include "platform/desktop/Shell.h"
#include "platform/devices/DeviceTable.h"
#include "recovery/app/WorkFolder.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"
#include "support/RecoveryProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <optional>

#include <unistd.h>

namespace {

// Writes at most 1 MiB of fill and then resizes to the full length, so a large image such as
// huge.img stays sparse and costs almost no real disk space.
void makeImage(const QString& path, std::uint64_t bytes, char fill) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::uint64_t written = std::min<std::uint64_t>(bytes, 1 << 20);
    f.write(QByteArray(static_cast<qsizetype>(written), fill));
    ASSERT_TRUE(f.resize(static_cast<qint64>(bytes)));
}

class WizardEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        WizardWorld& w = world();
        ASSERT_TRUE(w.dir.isValid());
        QDir(w.dir.path()).mkpath("cache");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(w.path("cache")));

        // A card, a hard disk, a card larger than the free space of the cache folder (sparse),
        // a CD and a stick as a physical drive.
        makeImage(w.path("card.img"), 4 << 20, 'c');
        makeImage(w.path("disk.img"), 16 << 20, 'd');
        const std::uint64_t free = platform::diskFreeBytes(w.path("cache"));
        // One GiB more than the cache folder's free space, rounded up to a whole 512-byte sector:
        // with free = 1000 the sum 1073742824 gives 2097153 sectors, plus one makes 2097154 × 512
        // = 1073742848.
        w.hugeBytes = ((free + (std::uint64_t{1} << 30)) / 512 + 1) * 512;
        makeImage(w.path("huge.img"), w.hugeBytes, 'h');
        makeImage(w.path("cd.iso"), 2048 * 1000, 'o');
        makeImage(w.path("stick.img"), 32 << 20, 's');
        makeImage(w.path("scan.img"), 1 << 20, 'i');
        QFile table(w.path("devices.ini"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        // Each section names a drive and gives its image and media kind; PhysicalDrive129 shows
        // the stick as a physical drive rather than a lettered one.
        QTextStream(&table) << "[D]\npath=card.img\nmedia=removable\n"
                            << "[E]\npath=disk.img\nmedia=fixed\n"
                            << "[F]\npath=huge.img\nmedia=removable\n"
                            << "[G]\npath=cd.iso\nmedia=cdrom\n"
                            << "[PhysicalDrive129]\npath=stick.img\nmedia=removable\n";
        table.close();
        qputenv(platform::kDeviceTableVariable, QFile::encodeName(w.path("devices.ini")));
        // The signature database of the build, which the results window loads, the application
        // and the sector-access units, as the program sets them up at start.
        program_.emplace("wizard_tests");
    }
    // Ends the program after the last test, while the world folder still exists.
    void TearDown() override { program_.reset(); }

private:
    std::optional<testsupport::RecoveryProgram> program_;
};

// Registering at static initialisation lets gtest own the environment and run its SetUp before the
// first test.
[[maybe_unused]] ::testing::Environment* const wizardEnvironment =
    ::testing::AddGlobalTestEnvironment(new WizardEnvironment);

}  // namespace

// A function-local static, so the temporary folder is made on first use and removed only when the
// process exits.
WizardWorld& world() {
    static WizardWorld w;
    return w;
}

QString screenshotPath(const char* file) {
    QDir dir(QStringLiteral(TEMBRIX_BINARY_DIR "/screenshots"));
    dir.mkpath(".");
    return dir.filePath(file);
}

Wizard::Wizard()
    : prompts_([this](const platform::PromptRequest& r) {
          // Records the request, then returns queued answers in order; once the queue is empty,
          // yes/no questions get No and all others get OK.
          prompts.push_back(r);
          if (answers.empty())
              return r.buttons == platform::PromptButtons::YesNo ? platform::PromptResult::No
                                                                 : platform::PromptResult::Ok;
          const platform::PromptResult answer = answers.front();
          answers.pop_front();
          return answer;
      }),
      files_([this](const platform::FileDialogRequest& r) {
          // Records the dialog and returns imageChoice as the user's pick.
          fileDialogs.push_back(r);
          return imageChoice;
      }) {
    main_ = std::make_unique<TMainForm>();
    // Publishes each form through its global pointer as soon as it exists, before the next form is
    // created.
    MainForm = main_.get();
    screen1_ = std::make_unique<TFormScreen1>();
    FormScreen1 = screen1_.get();
    dirSelect_ = std::make_unique<TDirSelectDialog>();
    DirSelectDialog = dirSelect_.get();
    input_ = std::make_unique<TInputForm>();
    InputForm = input_.get();
    screen2_ = std::make_unique<TFormScreen2>();
    FormScreen2 = screen2_.get();

    // The folder picker is modal: answer it from the event loop it runs.
    dialogAnswerer_.setInterval(5);
    // Runs every 5 ms inside the picker's own event loop; each visible picker takes the next
    // queued folder, and an empty queue cancels it.
    QObject::connect(&dialogAnswerer_, &QTimer::timeout, [this] {
        if (!DirSelectDialog->isVisible())
            return;
        ++folderDialogs;
        std::optional<QString> choice;
        if (!folderChoices.empty()) {
            choice = folderChoices.front();
            folderChoices.pop_front();
        }
        if (choice) {
            DirSelectDialog->SelectFolder(*choice);
            DirSelectDialog->accept();
        } else {
            DirSelectDialog->reject();
        }
    });
    dialogAnswerer_.start();
}

Wizard::~Wizard() {
    // A session a test started leaves its work folder behind; the next test must not find it.
    const QString work = MainForm->TempPath;
    if (!work.isEmpty() && work.startsWith(world().path("cache") + "/"))
        QDir(work).removeRecursively();
    // Globals are cleared before the forms are freed, so no global pointer is left pointing at a
    // destroyed form.
    FormScreen2 = nullptr;
    InputForm = nullptr;
    DirSelectDialog = nullptr;
    FormScreen1 = nullptr;
    MainForm = nullptr;
    screen2_.reset();
    input_.reset();
    dirSelect_.reset();
    screen1_.reset();
    main_.reset();
    // Each test starts without the work folders of earlier ones (a started scan leaves one).
    const QString base = WorkFolderBasePath();
    if (!base.isEmpty())
        QDir(base).removeRecursively();
}

void Wizard::showDevicePage() {
    FormScreen2->show();
    // Lets the page fill its tree before the check that at least one device is listed.
    QCoreApplication::processEvents();
    ASSERT_GT(tree()->topLevelItemCount(), 0);
}

QTreeWidget* Wizard::tree() const {
    return FormScreen2->findChild<QTreeWidget*>("ElTree1");
}

QTreeWidgetItem* Wizard::item(const char* namePrefix) const {
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        if (tree()->topLevelItem(i)->text(0).startsWith(QLatin1String(namePrefix)))
            return tree()->topLevelItem(i);
    return nullptr;
}

TDevice* Wizard::device(const char* namePrefix) const {
    QTreeWidgetItem* it = item(namePrefix);
    // The item's UserRole value is the device's index in the main form's device list.
    return it ? MainForm->DeviceList->getDevice(it->data(0, Qt::UserRole).toInt()) : nullptr;
}

void Wizard::select(const char* namePrefix) {
    QTreeWidgetItem* it = item(namePrefix);
    ASSERT_NE(it, nullptr) << namePrefix;
    tree()->setCurrentItem(it);
}

bool Wizard::startEnabled() const {
    return FormScreen2->findChild<QWidget*>("LbSpeedButtonStart")->isEnabled();
}

QStringList Wizard::promptTexts() const {
    QStringList texts;
    for (const platform::PromptRequest& r : prompts)
        texts << r.text;
    return texts;
}

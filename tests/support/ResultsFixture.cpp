#include "support/ResultsFixture.h"

#include "platform/base/ProgramPaths.h"
#include "platform/devices/DeviceTable.h"
#include "recovery/app/WorkFolder.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/RawFile.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/pdiskio.h"
#include "support/RecoveryProgram.h"
#include "support/UncopiedFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTreeWidget>
#include <optional>

namespace {

class ResultsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ResultsWorld& w = world();
        ASSERT_TRUE(w.dir.isValid());
        QDir(w.dir.path()).mkpath("cache");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(w.path("cache")));
        // No drive of the machine: only the image entry is listed.
        QFile table(w.path("devices.ini"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.close();
        qputenv(platform::kDeviceTableVariable, QFile::encodeName(w.path("devices.ini")));
        // The signature database of the build, the application and the sector-access units.
        program_.emplace("results_tests");
    }
    void TearDown() override { program_.reset(); }

private:
    std::optional<testsupport::RecoveryProgram> program_;
};

[[maybe_unused]] ::testing::Environment* const resultsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ResultsEnvironment);

}  // namespace

std::unique_ptr<TCustomFile> makeNamedFile(const QString& name) {
    auto file = std::make_unique<testsupport::UncopiedFile>(true);
    file->name = name;
    return file;
}

ResultsWorld& world() {
    static ResultsWorld w;
    return w;
}

QString workBase() {
    return WorkFolderBase();
}

QString makeRawImage(const QString& name, int sectors, std::initializer_list<int> photoSectors) {
    const QString path = world().path(name);
    QByteArray data(sectors * 512, '\0');
    const QByteArray header("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    for (int s : photoSectors)
        data.replace(s * 512, header.size(), header);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

bool makeFatImage(const QString& path, int kib, const QStringList& files, QString* log) {
    QFile::remove(path);
    if (!runTool("mkfs.fat", {"-C", path, QString::number(kib), "-n", "CARD"}, log))
        return false;
    return runTool("mcopy", QStringList{"-i", path, "-o"} + files + QStringList{"::/"}, log);
}

Results::Results()
    : prompts_([this](const platform::PromptRequest& r) {
          prompts.push_back(r);
          if (answer) {
              const platform::PromptResult a = answer(r);
              if (a != platform::PromptResult::None)
                  return a;
          }
          return r.buttons == platform::PromptButtons::YesNo ? platform::PromptResult::No
                                                             : platform::PromptResult::Ok;
      }),
      files_([this](const platform::FileDialogRequest&) { return imageChoice; }) {
    main_ = std::make_unique<TMainForm>();
    MainForm = main_.get();
    screen1_ = std::make_unique<TFormScreen1>();
    FormScreen1 = screen1_.get();
    status_ = std::make_unique<TStatusDialogForm>();
    StatusDialogForm = status_.get();
    screen2_ = std::make_unique<TFormScreen2>();
    FormScreen2 = screen2_.get();
}

Results::~Results() {
    FormScreen2 = nullptr;
    StatusDialogForm = nullptr;
    FormScreen1 = nullptr;
    MainForm = nullptr;
    screen2_.reset();
    status_.reset();
    screen1_.reset();
    main_.reset();
    // Each test starts without work folders of earlier ones.
    const QString base = workBase();
    if (!base.isEmpty())
        QDir(base).removeRecursively();
}

void Results::click(const char* objectName) {
    QAbstractButton* button = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && (button = top->findChild<QAbstractButton*>(objectName)))
            break;
    }
    ASSERT_NE(button, nullptr) << objectName;
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

void Results::recoverFromImage(const char* actionButton, const QString& image) {
    imageChoice = image;
    FormScreen1->show();
    QCoreApplication::processEvents();
    click(actionButton);
    ASSERT_TRUE(FormScreen2->isVisible());
    QCoreApplication::processEvents();  // the page's first activation detects the devices

    auto* tree = FormScreen2->findChild<QTreeWidget*>("ElTree1");
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* entry = nullptr;
    // The image entry, whatever its line says (the language, a file chosen before).
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const TDevice* device =
            MainForm->DeviceList->getDevice(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt());
        if (device != nullptr && device->accessKind == TAccessKind::ImageFile)
            entry = tree->topLevelItem(i);
    }
    ASSERT_NE(entry, nullptr);
    tree->setCurrentItem(entry);
    ASSERT_NE(FormScreen2->SelectedDevice, nullptr) << promptTexts().join("\n").toStdString();
    click("LbSpeedButtonStart");
}

QListView* Results::listView() const {
    return MainForm->findChild<QListView*>("ListView1");
}

QStringList Results::listedNames() const {
    QStringList names;
    const QAbstractItemModel* model = listView()->model();
    for (int i = 0; i < model->rowCount(); ++i)
        names << model->index(i, 0).data().toString();
    return names;
}

QString Results::statusPanel(int index) const {
    return MainForm->findChild<QLabel*>(QStringLiteral("StatusBar1Panel%1").arg(index))->text();
}

QStringList Results::promptTexts() const {
    QStringList texts;
    for (const platform::PromptRequest& r : prompts)
        texts << r.text;
    return texts;
}

bool Results::prompted(const QString& startOfText) const {
    for (const platform::PromptRequest& r : prompts)
        if (r.text.startsWith(startOfText))
            return true;
    return false;
}

TCustomFile* addFoundFile(const QString& name, const std::optional<QByteArray>& data) {
    auto file = std::make_unique<TRawFile>();
    file->name = name;
    file->size = data ? data->size() : 0;
    if (data) {
        QString error;
        EXPECT_TRUE(MainForm->createWorkFolder(error)) << error.toStdString();
        QFile copy(MainForm->TempPath + name);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly)) << name.toStdString();
        copy.write(*data);
    }
    TCustomFile* added = file.get();
    MainForm->FoundFiles.push_back(std::move(file));
    MainForm->addfilestolistview();
    return added;
}

ScopedDebugLog::ScopedDebugLog(const QString& path) : path_(path) {
    DebugOutput = std::make_unique<TDebugBox>();
    DebugOutput->Open(path);
}

ScopedDebugLog::~ScopedDebugLog() {
    DebugOutput.reset();
}

QStringList ScopedDebugLog::lines() const {
    QFile log(path_);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"));
}

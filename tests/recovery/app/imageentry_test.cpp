// The image entry of the device page: its line names the file chosen, a click on it when it is
// selected already asks again, the page asks again when it is shown again, only files and
// disks are opened (never waiting on a FIFO), and the partition question defaults to what the
// program detected.

#include "recovery/engine/devices.h"
#include "support/QtPrinters.h"
#include "support/WizardFixture.h"

#include <QTest>

#include <sys/stat.h>

using platform::PromptResult;

namespace {

void clickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

QString writeImage(const char* name, const QByteArray& start) {
    const QString path = world().path(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(start);
        f.resize(64 * 512);
    }
    return path;
}

TEST_F(Wizard, TheImageLineNamesTheFileAndAClickOnItAsksAgain) {
    imageChoice = world().path("scan.img");
    showDevicePage();
    select(kImageEntry);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(FormScreen2->SelectedDevice, device(kImageEntry));
    EXPECT_EQ(item(kImageEntry)->text(0),
              QString("Media Image File...   (1.00 MB)   [%1]").arg(world().path("scan.img")));

    // The same item clicked again: the file is asked for again, and the line follows.
    imageChoice = world().path("card.img");
    clickItem(tree(), item(kImageEntry));
    ASSERT_EQ(fileDialogs.size(), 2u);
    EXPECT_TRUE(item(kImageEntry)->text(0).endsWith("[" + world().path("card.img") + "]"))
        << item(kImageEntry)->text(0).toStdString();
    EXPECT_EQ(FormScreen2->SelectedDevice, device(kImageEntry));
    EXPECT_TRUE(startEnabled());

    // Cancelled: no file is open and the line says so.
    imageChoice.reset();
    clickItem(tree(), item(kImageEntry));
    EXPECT_EQ(fileDialogs.size(), 3u);
    EXPECT_EQ(item(kImageEntry)->text(0), kImageEntry);
    EXPECT_EQ(FormScreen2->SelectedDevice, nullptr);
    EXPECT_FALSE(startEnabled());
}

TEST_F(Wizard, ShownAgainThePageAsksForTheImageAgain) {
    imageChoice = world().path("scan.img");
    showDevicePage();
    select(kImageEntry);
    ASSERT_EQ(FormScreen2->SelectedDevice, device(kImageEntry));

    // Back to the first page (as after Rescan) and forward again.
    FormScreen2->hide();
    FormScreen2->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(FormScreen2->SelectedDevice, nullptr);
    EXPECT_TRUE(tree()->selectedItems().isEmpty());
    EXPECT_FALSE(startEnabled());

    select(kImageEntry);
    EXPECT_EQ(fileDialogs.size(), 2u);
    EXPECT_EQ(FormScreen2->SelectedDevice, device(kImageEntry));
}

struct ImageKind {
    const char* name;
    std::function<QString()> make;  // the path the user chooses
    bool accepted;
};

const ImageKind kImageKinds[] = {
    {"RegularFile", [] { return world().path("scan.img"); }, true},
    {"Folder", [] { return world().path("cache"); }, false},
    {"Fifo",
     [] {
         const QString path = world().path("pipe");
         ::mkfifo(QFile::encodeName(path).constData(), 0600);
         return path;
     },
     false},
    {"CharacterDevice", [] { return QString("/dev/null"); }, false},
};

class ImageKinds : public Wizard, public ::testing::WithParamInterface<ImageKind> {};

TEST_P(ImageKinds, OnlyFilesAndDisksAreOpened) {
    const ImageKind& c = GetParam();
    imageChoice = c.make();
    showDevicePage();
    select(kImageEntry);
    ASSERT_EQ(prompts.size(), 1u);
    if (c.accepted) {
        EXPECT_TRUE(prompts[0].text.startsWith("Does this media have a partition table?"));
        EXPECT_EQ(FormScreen2->SelectedDevice, device(kImageEntry));
    } else {
        EXPECT_EQ(prompts[0].text,
                  *imageChoice + " is not an image file. Choose a file or a drive's device file.");
        EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Warning);
        EXPECT_EQ(FormScreen2->SelectedDevice, nullptr);
        EXPECT_EQ(device(kImageEntry)->driveNumber, -1);
        EXPECT_EQ(item(kImageEntry)->text(0), kImageEntry);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImageKinds, ::testing::ValuesIn(kImageKinds),
                         [](const auto& p) { return std::string(p.param.name); });

struct Detection {
    const char* name;
    QByteArray start;  // the image's first bytes
    const char* state;
    PromptResult defaultAnswer;
};

QByteArray sector(char first, bool signature) {
    QByteArray s(512, '\0');
    s[0] = first;
    if (signature) {
        s[510] = '\x55';
        s[511] = '\xAA';
    }
    return s;
}

const Detection kDetections[] = {
    {"BootSector", sector('\xEB', true), "Image has no partition table", PromptResult::No},
    {"PartitionTable", sector('\xFA', true), "Image is using partition table", PromptResult::Yes},
    {"NoSignature", sector('\xEB', false), "Invalid image", PromptResult::No},
};

class Detections : public Wizard, public ::testing::WithParamInterface<Detection> {};

TEST_P(Detections, ThePartitionQuestionDefaultsToWhatWasDetected) {
    const Detection& c = GetParam();
    imageChoice = writeImage("detect.img", c.start);
    showDevicePage();
    select(kImageEntry);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].text.endsWith(QString("Detected by program: ") + c.state))
        << prompts[0].text.toStdString();
    EXPECT_EQ(prompts[0].defaultButton, c.defaultAnswer);
}

INSTANTIATE_TEST_SUITE_P(Table, Detections, ::testing::ValuesIn(kDetections),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

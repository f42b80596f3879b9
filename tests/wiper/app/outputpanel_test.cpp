#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "wiper/app/browser/FileAttributes.h"
#include "wiper/app/frame/COutputPanel.h"

namespace {

constexpr int kWaitMs = 60000;  // a hang fails instead of blocking the run

QStringList rows(const COutputPanel& panel) {
    QStringList texts;
    for (int row = 0; row < panel.list()->topLevelItemCount(); ++row)
        texts << panel.list()->topLevelItem(row)->text(0);
    return texts;
}

bool writeFile(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

class OutputPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeFile(dir.filePath("notes.txt"), 1536));
        ASSERT_TRUE(QDir(dir.path()).mkdir("DCIM"));
        panel.SetFolder(dir.path());
    }
    QTemporaryDir dir;
    COutputPanel panel;
};

// Where the lines go after each kind of display: after the two header rows, after the nine
// rows of a file, the eight of a folder, and after an item that vanished (no rows at all).
TEST_F(OutputPanelTest, AddedLinesFollowWhatIsShown) {
    struct Case {
        const char* what;
        std::function<void(COutputPanel&)> show;
        int rowsBefore;
    };
    const Case cases[] = {
        {"folder header", [&](COutputPanel& p) { p.SetFolder(dir.path()); }, 2},
        {"file properties", [](COutputPanel& p) { p.ShowProperties("notes.txt"); }, 9},
        {"folder properties", [](COutputPanel& p) { p.ShowProperties("DCIM"); }, 8},
        {"vanished item", [](COutputPanel& p) { p.ShowProperties("gone.jpg"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show(panel);
        ASSERT_EQ(panel.list()->topLevelItemCount(), c.rowsBefore);
        const QStringList before = rows(panel);
        panel.AddLine("Deleted file 'a' by method 'Zero Write' on December 13, 2026, 07:12:05");
        panel.AddLine("second");
        const QStringList after = rows(panel);
        ASSERT_EQ(after.size(), c.rowsBefore + 2);
        EXPECT_EQ(after.mid(0, c.rowsBefore), before);
        EXPECT_TRUE(after[c.rowsBefore].startsWith("Deleted file 'a'"));
        EXPECT_EQ(after[c.rowsBefore + 1], "second");
    }
}

TEST_F(OutputPanelTest, HeaderShowsThePath) {
    EXPECT_EQ(rows(panel), (QStringList{"-----Selected Folder/File Path-----", dir.path()}));
    EXPECT_EQ(panel.path(), dir.path());
    // Without a frame the panel starts with an empty path.
    COutputPanel fresh;
    EXPECT_EQ(rows(fresh), (QStringList{"-----Selected Folder/File Path-----", QString()}));
}

TEST_F(OutputPanelTest, FilePropertiesInTheirOrder) {
    const QString path = dir.filePath("notes.txt");
    const QDateTime modified(QDate(2026, 12, 13), QTime(7, 12, 5));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    panel.ShowProperties("notes.txt");
    const QStringList shown = rows(panel);
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown[0], "---General---");
    EXPECT_EQ(shown[1], "Name :notes.txt");
    EXPECT_TRUE(shown[2].startsWith("Type :")) << shown[2].toStdString();
    EXPECT_GT(shown[2].size(), 6) << "a type name is shown";
    EXPECT_EQ(shown[3], "Location :" + dir.path());
    EXPECT_EQ(shown[4], "Size :1.50 KB");
    EXPECT_TRUE(shown[5].startsWith("Created : "));
    const QLocale locale;
    EXPECT_EQ(shown[6], "Last Modified : " + locale.toString(modified.date(), QLocale::LongFormat) +
                            " 07:12:05");
    EXPECT_TRUE(shown[7].startsWith("Last Accessed : "));
    EXPECT_EQ(shown[8], "Attribute :(Normal) ");
}

TEST_F(OutputPanelTest, FolderHasNoSizeRow) {
    panel.ShowProperties("DCIM");
    const QStringList shown = rows(panel);
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[2], "Type :Folder");
    EXPECT_EQ(shown[3], "Location :" + dir.path());
    EXPECT_TRUE(shown[4].startsWith("Created : "));
    EXPECT_EQ(shown[7], "Attribute :");
}

// A time the item does not have (the root folder of a FAT volume keeps none: it reads as 0) is
// left out, never shown as 1 January 1970; the rows after it move up.
TEST_F(OutputPanelTest, TimesTheItemDoesNotKeepAreLeftOut) {
    const struct timespec never[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath("DCIM")).constData(), never, 0),
              0);
    panel.ShowProperties("DCIM");
    const QStringList shown = rows(panel);
    EXPECT_EQ(shown.filter("Last Modified").size(), 0) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.filter("Last Accessed").size(), 0);
    EXPECT_EQ(shown.filter("1970").size(), 0);
    EXPECT_EQ(shown.last(), "Attribute :");
    // Lines added afterwards follow what is shown.
    panel.AddLine("next");
    EXPECT_EQ(rows(panel).last(), "next");
}

// A link is shown as itself: never as the folder it points to.
TEST_F(OutputPanelTest, LinkIsShownAsItself) {
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("DCIM")).constData(),
                        QFile::encodeName(dir.filePath("pictures")).constData()),
              0);
    panel.ShowProperties("pictures");
    const QStringList shown = rows(panel);
    ASSERT_EQ(shown.size(), 9);
    EXPECT_NE(shown[2], "Type :Folder");
    EXPECT_EQ(shown[8], "Attribute :(Reparse) ");
}

TEST(OutputSizeText, UnitsAndRounding) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "Size :0 bytes"},
        {1023, "Size :1023 bytes"},
        {1024, "Size :1.00 KB"},
        {1048575, "Size :1024.00 KB"},
        {1536 * 1024, "Size :1.50 MB"},
        // 1024.5 KiB: the kilobytes are rounded down before the division.
        {1049088, "Size :1.00 MB"},
        {5ULL << 30, "Size :5120.00 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputSizeText(c.bytes), c.text) << c.bytes;
}

TEST(AttributeText, FixedOrderWithTrailingBlanks) {
    using namespace fileattr;
    const struct {
        std::uint32_t bits;
        const char* text;
    } cases[] = {
        {0, ""},
        {Archive | Hidden | ReadOnly, "(ReadOnly) (Hidden) (Archive) "},
        {Normal, "(Normal) "},
        {Directory, ""},
        {Compressed | Encrypted, "(Compressed)(Encrypted) "},
        {Reparse | Sparse | Temporary | System, "(System) (Temporary) (Sparsed) (Reparse) "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeText(c.bits), c.text) << c.bits;
}

// What Linux knows of a file on a volume without attributes of its own.
TEST(ReadFileAttributes, DerivedFromLinuxFacts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto make = [&](const QString& name, mode_t mode) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeFile(path, 10));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    EXPECT_EQ(ReadFileAttributes(make("plain.jpg", 0644)), fileattr::Normal);
    EXPECT_EQ(ReadFileAttributes(make("locked.jpg", 0444)), fileattr::ReadOnly);
    EXPECT_EQ(ReadFileAttributes(make(".secret", 0444)), fileattr::ReadOnly | fileattr::Hidden);
    // A file with a hole: fewer blocks than its size needs.
    const QString sparse = dir.filePath("sparse.bin");
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(4 << 20));
    }
    EXPECT_EQ(ReadFileAttributes(sparse), fileattr::Sparse);
    EXPECT_EQ(ReadFileAttributes(dir.path()), fileattr::Directory);
    EXPECT_EQ(ReadFileAttributes(dir.filePath("missing")), std::nullopt);
}

// The engine's worker adds its lines from its own thread; they appear in the order added.
TEST_F(OutputPanelTest, LinesFromAWorkerKeepTheirOrder) {
    constexpr int kLines = 400;
    std::thread worker([this] {
        for (int i = 0; i < kLines; ++i)
            panel.AddLine(QString("line %1").arg(i));
    });
    QElapsedTimer waited;
    waited.start();
    while (panel.list()->topLevelItemCount() < kLines + 2 && waited.elapsed() < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    QCoreApplication::processEvents();
    const QStringList shown = rows(panel);
    ASSERT_EQ(shown.size(), kLines + 2);
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(shown[i + 2], QString("line %1").arg(i));
}

}  // namespace

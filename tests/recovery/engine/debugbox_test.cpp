#include "recovery/engine/DebugBox.h"

#include "platform/base/LogSink.h"
#include "support/AppTestSupport.h"

#include <QLocale>
#include <QRegularExpression>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh DebugOutput for each test; the line counter is shared by the whole run, so tests
// read the numbers they get rather than expect fixed ones.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { DebugOutput = std::make_unique<TDebugBox>(); }
    void TearDown() override { DebugOutput.reset(); }

    QStringList lines(const QString& path) {
        return QString::fromUtf8(readAll(path)).split("\r\n");
    }
    static int numberOf(const QString& line) { return line.left(5).toInt(); }

    TempWorkingDir dir;
};

TEST_F(DebugLogTest, WritesTheHeaderAndNumbersEveryLineOfTheRun) {
    DebugLog("before any file");  // counted, not written
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9));
    DebugOutput->setClock([&] { return when; });
    DebugOutput->Open("DEBUG file Tembrix 3.3.0.3.txt");
    DebugLog("first");
    DebugLog("second");

    const QStringList l = lines(dir.file("DEBUG file Tembrix 3.3.0.3.txt"));
    ASSERT_EQ(l.size(), 7) << l.join('|').toStdString();
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1], "-------------------- NEW SESSION --------------------");
    const QLocale locale = QLocale::system();
    EXPECT_EQ(l[2], locale.toString(when.date(), QLocale::ShortFormat) + " - " +
                        locale.toString(when.time(), QLocale::LongFormat));
    EXPECT_EQ(l[3], QString(60, '-'));
    const QRegularExpression numbered("^\\d{5,}: ");
    EXPECT_TRUE(numbered.match(l[4]).hasMatch()) << l[4].toStdString();
    EXPECT_EQ(l[4].mid(7), "first");
    EXPECT_EQ(l[5].mid(7), "second");
    EXPECT_EQ(numberOf(l[5]), numberOf(l[4]) + 1);
    EXPECT_EQ(l[6], "");  // the last line ends with CR LF too
}

TEST_F(DebugLogTest, NumbersGoOnWithoutAFileAndPadToFiveDigits) {
    DebugOutput->Open("a.txt");
    DebugLog("one");
    DebugLog("not written");
    DebugLog("not written either");
    DebugOutput->Open("b.txt");  // a second Open starts a new file, the numbering goes on
    DebugLog("two");
    const QString one = lines(dir.file("a.txt")).value(4);
    const QString two = lines(dir.file("b.txt")).value(4);
    EXPECT_EQ(numberOf(two), numberOf(one) + 3);
    EXPECT_EQ(one.indexOf(": "), 5);

    std::unique_ptr<TDebugBox> none;
    std::swap(none, DebugOutput);
    DebugLog("dropped: no log object");  // neither written nor counted
    std::swap(none, DebugOutput);
    DebugLog("three");
    EXPECT_EQ(numberOf(lines(dir.file("b.txt")).value(5)), numberOf(two) + 1);
}

// The shared libraries log through the sink the debug log installs: their lines are numbered
// with the engine's own, and are dropped without being counted while no log object exists.
TEST_F(DebugLogTest, LinesOfTheSharedLibrariesJoinTheNumbering) {
    DebugOutput->Open("shared.txt");
    DebugLog("engine");
    ASSERT_TRUE(platform::loggingOn());
    platform::logLine("library");

    std::unique_ptr<TDebugBox> none;
    std::swap(none, DebugOutput);
    EXPECT_FALSE(platform::loggingOn());
    platform::logLine("dropped: no log object");
    std::swap(none, DebugOutput);
    DebugLog("engine again");

    const QStringList l = lines(dir.file("shared.txt"));
    ASSERT_EQ(l.size(), 8) << l.join('|').toStdString();
    EXPECT_EQ(l[5].mid(7), "library");
    EXPECT_EQ(numberOf(l[5]), numberOf(l[4]) + 1);
    EXPECT_EQ(l[6].mid(7), "engine again");
    EXPECT_EQ(numberOf(l[6]), numberOf(l[5]) + 1);
}

// A log that cannot be created or written stops logging without a word; the program goes on.
TEST_F(DebugLogTest, FailuresStopLoggingSilently) {
    QFile blocker(dir.file("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QFile::link(dir.file("target.txt"), dir.file("link.txt")));

    const struct {
        const char* why;
        QString name;
    } cases[] = {
        {"folder that cannot hold files", dir.file("not-a-folder/log.txt")},
        {"folder that does not exist", dir.file("missing/log.txt")},
        {"symbolic link in place of the log", dir.file("link.txt")},
        {"device that is always full", "/dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DebugOutput = std::make_unique<TDebugBox>();
        DebugOutput->Open(c.name);
        EXPECT_TRUE(DebugOutput->fileName().isEmpty());
        DebugLog("goes nowhere");
    }
    EXPECT_FALSE(QFile::exists(dir.file("target.txt")));

    // A name of nothing opens nothing.
    DebugOutput->Open("");
    EXPECT_TRUE(DebugOutput->fileName().isEmpty());
}

TEST_F(DebugLogTest, OpenTruncatesTheLogOfAnEarlierRun) {
    DebugOutput->Open("log.txt");
    DebugLog("earlier run");
    DebugOutput = std::make_unique<TDebugBox>();
    DebugOutput->Open("log.txt");
    DebugLog("this run");
    const QByteArray text = readAll(dir.file("log.txt"));
    EXPECT_FALSE(text.contains("earlier run"));
    EXPECT_TRUE(text.contains("this run"));
    EXPECT_EQ(QFile(dir.file("log.txt")).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
}

// The log's folder is the user's own state folder, never the current one: made owner-only,
// and refused (no log) when it is a link or another user's.
TEST(DebugLogFolderTest, IsTheUsersOwnStateFolder) {
    TempWorkingDir home;
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString elsewhere = home.file("elsewhere");
    QDir().mkpath(elsewhere);
    const QString fromHome = home.file(".local/state/tembrix");
    const QString fromState = home.file("state/tembrix");

    struct Case {
        const char* why;
        const char* state;  // null: unset
        std::function<bool()> prepare;
        QString expected;  // empty: no log
    };
    const std::vector<Case> cases = {
        {"state folder named", "state", {}, fromState},  // made absolute below
        {"not named", nullptr, {}, fromHome},
        {"relative name ignored", "relative/state", {}, fromHome},
        {"looser rights made owner-only", nullptr,
         [&] {
             return QDir().mkpath(fromHome) &&
                    ::chmod(QFile::encodeName(fromHome).constData(), 0755) == 0;
         },
         fromHome},
        {"a link", nullptr, [&] { return QFile::link(elsewhere, fromHome); }, {}},
        {"another user's",
         nullptr,
         [&] {
             return ::geteuid() == 0 && QDir().mkpath(fromHome) &&
                    ::chown(QFile::encodeName(fromHome).constData(), 65534, 65534) == 0;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(fromHome);
        QDir(fromHome).removeRecursively();
        QDir(fromState).removeRecursively();
        if (c.state == nullptr)
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", QByteArray(c.state) == "state"
                                          ? QFile::encodeName(home.file("state"))
                                          : QByteArray(c.state));
        if (c.prepare && !c.prepare())
            continue;  // giving a folder away needs root
        const QString folder = DebugLogFolder();
        EXPECT_EQ(folder, c.expected.isEmpty() ? QString() : c.expected + "/");
        if (!folder.isEmpty()) {
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(c.expected).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty());
    }
    QFile::remove(fromHome);
    qputenv("HOME", previousHome);
    if (hadState)
        qputenv("XDG_STATE_HOME", previousState);
    else
        qunsetenv("XDG_STATE_HOME");
}

}  // namespace

// The three programs started as a user starts them: the built program files, each a process of
// its own, in a real X session (Xvfb), at their first start (the language question is answered
// with Enter), with removable cards mounted: a FAT card through fusefat and an NTFS card through
// ntfs-3g (image files in a device table for tembrix and the wiper, loop devices for tembrixmac);
// the wiper also with four cards. Each shows its main window and lists the cards (read from the
// window's picture), and keeps running while the cards are unmounted and mounted again. Needs
// root, FUSE, loop devices, Xvfb, xdotool, ImageMagick and tesseract; skips with the reason
// otherwise.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "support/BuildFixture.h"
#include "support/LoopDevice.h"
#include "support/ToolRun.h"
#include "support/XSession.h"

namespace {

using testsupport::XSession;

// Hang guards only: a step takes seconds at most on an idle machine.
constexpr int kGuardMs = 5 * 60 * 1000;
// How long a program is left alone with its cards unmounted, or mounted again: the Mac drive
// dialog looks at the media every 2.1 s.
constexpr unsigned long kAwayMs = 5000;

enum class Fs { Fat, Ntfs };

struct CardSpec {
    Fs fs;
    const char* label;
};

// A card image of its own, mounted through FUSE (fusefat or ntfs-3g) from the image itself or
// from a loop device over it, with a photo in DCIM.
class Card {
public:
    Card(const QString& folder, CardSpec spec, bool onLoop)
        : spec_(spec),
          image_(folder + "/" + spec.label + ".img"),
          mountPoint_(folder + "/" + spec.label) {
        const QString label = QString::fromLatin1(spec.label);
        const testsupport::BuiltFixture blank =
            spec.fs == Fs::Fat
                ? testsupport::toolFixture("startup-" + label,
                                           {{"truncate", "-s", "16M", "{dir}/v.img"},
                                            {"mkfs.fat", "-F", "16", "-n", label, "{dir}/v.img"}})
                : testsupport::toolFixture(
                      "startup-" + label,
                      {{"truncate", "-s", "16M", "{dir}/v.img"},
                       {"mkntfs", "-F", "-Q", "-q", "-L", label, "{dir}/v.img"}});
        if (!blank.error.isEmpty()) {
            reason_ = blank.error;
            return;
        }
        if (!QFile::copy(blank.file("v.img"), image_) || !QDir().mkpath(mountPoint_)) {
            reason_ = "cannot copy the card image";
            return;
        }
        source_ = image_;
        if (onLoop) {
            loop_ = std::make_unique<testsupport::LoopDevice>(image_.toStdString());
            if (!loop_->attached()) {
                reason_ = QString::fromStdString(loop_->skipReason());
                return;
            }
            source_ = QString::fromStdString(loop_->path());
        }
        if (!mount()) {
            reason_ = "cannot mount the card: " + log_;
            return;
        }
        QDir().mkpath(mountPoint_ + "/DCIM");
        QFile photo(mountPoint_ + "/DCIM/IMG_0001.JPG");
        if (!photo.open(QIODevice::WriteOnly) || photo.write(QByteArray(4096, 'P')) != 4096)
            reason_ = "cannot write on the card";
    }
    ~Card() { unmount(); }
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    bool mount() {
        mounted_ = spec_.fs == Fs::Fat
                       ? testsupport::runTool("fusefat", {"-o", "rw+", source_, mountPoint_}, &log_)
                       : testsupport::runTool("ntfs-3g", {source_, mountPoint_}, &log_);
        return mounted_;
    }
    bool unmount() {
        if (!mounted_)
            return true;
        mounted_ = !testsupport::runTool("umount", {mountPoint_}, &log_) &&
                   !testsupport::runTool("fusermount", {"-u", mountPoint_}, &log_);
        return !mounted_;
    }

    const QString& skipReason() const { return reason_; }
    QString label() const { return QString::fromLatin1(spec_.label); }
    const QString& image() const { return image_; }
    // The loop device's name ("loop7"); empty without one.
    QString loopName() const {
        return loop_ ? QString::fromStdString(loop_->path()).mid(5) : QString();
    }

private:
    CardSpec spec_;
    QString image_;
    QString mountPoint_;
    QString source_;
    std::unique_ptr<testsupport::LoopDevice> loop_;
    QString log_;
    QString reason_;
    bool mounted_ = false;
};

enum class Program { Recovery, Mac, Wiper };

struct StartCase {
    const char* name;
    Program program;
    std::vector<CardSpec> cards;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartUp : public testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount cards through FUSE";
        if (!QFile::exists("/dev/fuse"))
            GTEST_SKIP() << "no FUSE";
        if (const QString missing =
                testsupport::missingTool({"fusefat", "ntfs-3g", "mkfs.fat", "mkntfs", "umount"});
            !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        x_ = std::make_unique<XSession>();
        if (!x_->ready())
            GTEST_SKIP() << x_->skipReason();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("media")));
        for (const CardSpec& spec : GetParam().cards) {
            cards_.push_back(std::make_unique<Card>(dir_.filePath("media"), spec,
                                                    GetParam().program == Program::Mac));
            if (!cards_.back()->skipReason().isEmpty())
                GTEST_SKIP() << cards_.back()->skipReason().toStdString();
        }
        QFile table(dir_.filePath("devices.ini"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        QTextStream out(&table);
        char letter = 'E';
        for (const auto& card : cards_)
            out << "[" << letter++ << "]\npath=" << card->image() << "\nmedia=removable\n";
    }

    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.terminate();
            if (!program_.waitForFinished(10000)) {
                program_.kill();
                program_.waitForFinished();
            }
        }
        cards_.clear();
    }

    // Starts the program file as a user's first start: fresh folders of its own, English.
    void start(const QString& file) {
        for (const char* folder : {"home", "config", "state", "cache", "data", "runtime"})
            ASSERT_TRUE(QDir().mkpath(dir_.filePath(folder)));
        QFile::setPermissions(dir_.filePath("runtime"), QFileDevice::ReadOwner |
                                                            QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");  // the X session, not the tests' offscreen platform
        env.insert("DISPLAY", x_->display());
        env.insert("HOME", dir_.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env.insert("XDG_STATE_HOME", dir_.filePath("state"));
        env.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
        env.insert("XDG_DATA_HOME", dir_.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
        env.insert("LANGUAGE", "en");
        env.insert("LANG", "C.UTF-8");
        env.insert("TEMBRIX_DEVICE_TABLE", dir_.filePath("devices.ini"));
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(dir_.filePath("home"));
        program_.setProcessChannelMode(QProcess::MergedChannels);
        program_.setStandardOutputFile(dir_.filePath("program.log"));
        program_.start(file, {});
        ASSERT_TRUE(program_.waitForStarted()) << file.toStdString();
    }

    bool running() {
        program_.waitForFinished(0);  // takes note of an end
        return program_.state() == QProcess::Running;
    }

    QString programLog() const {
        QFile log(dir_.filePath("program.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(4000))
                                             : QString();
    }

    // The language question of the first start, answered with Enter.
    void answerLanguage(const QString& title) {
        const qulonglong question = x_->waitForWindow(title, kGuardMs);
        ASSERT_NE(question, 0u) << "no language question\n" << programLog().toStdString();
        x_->key(question, "Return");
    }

    QStringList labels() const {
        QStringList out;
        for (const auto& card : cards_)
            out << card->label();
        return out;
    }

    // Unmounts every card, lets the program be (poke: what makes it look again), mounts them
    // again and lets it be once more; the program runs on throughout.
    void unmountAndMountAgain(const std::function<void()>& poke) {
        for (const auto& card : cards_)
            ASSERT_TRUE(card->unmount());
        poke();
        QThread::msleep(kAwayMs);
        ASSERT_TRUE(running()) << "ended with the cards unmounted\n" << programLog().toStdString();
        EXPECT_NE(x_->window(title_), 0u) << "its window is gone";
        for (const auto& card : cards_)
            ASSERT_TRUE(card->mount());
        poke();
        QThread::msleep(kAwayMs);
        ASSERT_TRUE(running()) << "ended with the cards mounted again\n"
                               << programLog().toStdString();
    }

    QTemporaryDir dir_;
    std::unique_ptr<XSession> x_;
    std::vector<std::unique_ptr<Card>> cards_;
    QProcess program_;
    QString title_;
};

TEST_P(StartUp, ShowsItsWindowListsTheCardsAndKeepsRunningWhileTheyComeAndGo) {
    const StartCase& c = GetParam();
    const QString screenshots = QStringLiteral(TEMBRIX_BINARY_DIR "/screenshots");
    QDir().mkpath(screenshots);
    const QString shot = screenshots + "/startup-" + c.name + ".png";
    QString shown;
    switch (c.program) {
        case Program::Wiper: {
            start(QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool/tembrixskarvel"));
            answerLanguage("^Select Language$");
            title_ = "^Tembrix Skarvel";
            const qulonglong main = x_->waitForWindow(title_, kGuardMs);
            ASSERT_NE(main, 0u) << programLog().toStdString();
            // The folder tree lists every card under My Computer.
            EXPECT_TRUE(x_->waitForWords(main, labels(), kGuardMs, &shown))
                << shown.toStdString() << "\n"
                << programLog().toStdString();
            x_->text(main, shot);
            unmountAndMountAgain([&] { x_->key(main, "F5"); });
            EXPECT_TRUE(x_->waitForWords(main, labels(), kGuardMs, &shown)) << shown.toStdString();
            break;
        }
        case Program::Recovery: {
            start(QStringLiteral(TEMBRIX_BINARY_DIR "/bin/tembrix"));
            answerLanguage("^Choose language");
            title_ = "Tembrix";
            const qulonglong main = x_->waitForWindow(title_, kGuardMs);
            ASSERT_NE(main, 0u) << programLog().toStdString();
            // Recover Photos (Alt+P) leads to the device page, which lists drives E and F.
            ASSERT_TRUE(x_->waitForWords(main, {"Photos"}, kGuardMs, &shown))
                << shown.toStdString();
            x_->key(main, "alt+p");
            QStringList drives;
            for (char letter = 'E'; letter < 'E' + static_cast<char>(cards_.size()); ++letter)
                drives << QStringLiteral("%1:").arg(QLatin1Char(letter));
            // The device page is a window of its own with the same title; the first page hides.
            const auto devicePage = [&] {
                for (int waited = 0; waited < kGuardMs; waited += 500) {
                    const qulonglong page = x_->window(title_);
                    if (page != 0 && page != main)
                        return page;
                    QThread::msleep(500);
                }
                return qulonglong{0};
            };
            const qulonglong page = devicePage();
            ASSERT_NE(page, 0u) << programLog().toStdString();
            EXPECT_TRUE(x_->waitForWords(page, drives, kGuardMs, &shown)) << shown.toStdString();
            x_->text(page, shot);
            unmountAndMountAgain([] {});
            EXPECT_TRUE(x_->waitForWords(page, drives, kGuardMs, &shown)) << shown.toStdString();
            break;
        }
        case Program::Mac: {
            start(QStringLiteral(TEMBRIX_BINARY_DIR "/bin/tembrixmac"));
            title_ = "^Tembrix$";
            const qulonglong main = x_->waitForWindow(title_, kGuardMs);
            ASSERT_NE(main, 0u) << programLog().toStdString();
            // Recover Photos opens the drive dialog, which lists the cards' loop devices.
            QPoint photos(-1, -1);
            for (int waited = 0; waited < kGuardMs && photos.x() < 0; waited += 500) {
                photos = x_->placeOf(main, "Photos");
                if (photos.x() < 0)
                    QThread::msleep(500);
            }
            ASSERT_GE(photos.x(), 0) << x_->text(main).toStdString();
            x_->click(main, photos);
            title_ = "^Select Media$";
            const qulonglong drives = x_->waitForWindow(title_, kGuardMs);
            ASSERT_NE(drives, 0u) << programLog().toStdString();
            // Each card by its loop device or its label.
            QList<QStringList> loops;
            for (const auto& card : cards_)
                loops.append({card->loopName(), card->label()});
            EXPECT_TRUE(x_->waitForWords(drives, loops, kGuardMs, &shown)) << shown.toStdString();
            x_->text(drives, shot);
            unmountAndMountAgain([] {});
            EXPECT_TRUE(x_->waitForWords(drives, loops, kGuardMs, &shown)) << shown.toStdString();
            break;
        }
    }
    EXPECT_TRUE(running()) << programLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartUp,
    testing::Values(
        StartCase{"Tembrix", Program::Recovery, {{Fs::Fat, "SUNNYFAT"}, {Fs::Ntfs, "RAINYNTFS"}}},
        StartCase{"TembrixMac", Program::Mac, {{Fs::Fat, "SUNNYFAT"}, {Fs::Ntfs, "RAINYNTFS"}}},
        StartCase{"Wiper", Program::Wiper, {{Fs::Fat, "SUNNYFAT"}, {Fs::Ntfs, "RAINYNTFS"}}},
        StartCase{"WiperFourCards",
                  Program::Wiper,
                  {{Fs::Fat, "SUNNYFAT"},
                   {Fs::Ntfs, "RAINYNTFS"},
                   {Fs::Fat, "WINDYFAT"},
                   {Fs::Ntfs, "FOGGYNTFS"}}}),
    [](const testing::TestParamInfo<StartCase>& param) { return std::string(param.param.name); });

}  // namespace

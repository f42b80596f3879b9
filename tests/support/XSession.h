#pragma once
// A real X session for tests of the programs as a user starts them: an Xvfb server of its own
// (on a display number it picks itself), and the tools that look at it and act in it from
// outside, as a user does: xdotool (windows by title, keys, clicks), ImageMagick (a window's
// picture) and tesseract (the words on that picture). Without Xvfb or one of the tools the
// session is not ready and skipReason() says what is missing. The server ends with the object.
//
//   XSession x;
//   if (!x.ready()) GTEST_SKIP() << x.skipReason();
//   ... environment: x.display() as DISPLAY ...

#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <string>
#include <utility>

namespace testsupport {

class XSession {
public:
    // One word on a window's picture and its place in the window.
    struct Word {
        QString text;
        QRect box;
    };

    XSession() {
        if (const QString missing =
                missingTool({"Xvfb", "xdotool", "import", "convert", "tesseract"});
            !missing.isEmpty()) {
            reason_ = missing.toStdString() + " is not installed";
            return;
        }
        // The server picks a free display and writes its number on the descriptor given.
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.setStandardErrorFile(dir_.filePath("xvfb.log"));
        server_.start(findTool("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp", "-nocursor"});
        if (!server_.waitForStarted() || !server_.waitForReadyRead(30000)) {
            reason_ = "Xvfb does not start";
            return;
        }
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (number.isEmpty()) {
            reason_ = "Xvfb names no display";
            return;
        }
        display_ = ":" + number;
    }

    ~XSession() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
    }

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ready() const { return reason_.empty(); }
    const std::string& skipReason() const { return reason_; }
    const QString& display() const { return display_; }

    // The first visible window whose title matches the pattern; 0 when there is none.
    qulonglong window(const QString& titlePattern) const {
        const QStringList ids = tool("xdotool", {"search", "--onlyvisible", "--name", titlePattern})
                                    .split('\n', Qt::SkipEmptyParts);
        return ids.isEmpty() ? 0 : ids.front().trimmed().toULongLong();
    }

    // Waits for such a window (a hang guard only); 0 when none came.
    qulonglong waitForWindow(const QString& titlePattern, int guardMs) const {
        for (int waited = 0; waited < guardMs; waited += kPollMs) {
            if (const qulonglong id = window(titlePattern))
                return id;
            QThread::msleep(kPollMs);
        }
        return 0;
    }

    // Keys as xdotool names them ("Return", "alt+p", "F5"), typed into the window.
    void key(qulonglong window, const QString& keys) const {
        const QString id = QString::number(window);
        tool("xdotool", {"windowfocus", "--sync", id, "key", "--window", id, keys});
    }

    // A click of the left button at a place in the window.
    void click(qulonglong window, QPoint at) const {
        tool("xdotool", {"mousemove", "--window", QString::number(window), QString::number(at.x()),
                         QString::number(at.y()), "click", "1"});
    }

    // The words on the window's picture (read at three times its size); the picture is kept at
    // savePicture when one is given.
    QList<Word> words(qulonglong window, const QString& savePicture = {}) const {
        const QString shot = savePicture.isEmpty() ? dir_.filePath("window.png") : savePicture;
        const QString big = dir_.filePath("big.png");
        tool("import", {"-window", QString::number(window), shot});
        tool("convert", {shot, "-resize", "300%", "-colorspace", "Gray", big});
        QList<Word> found;
        const QStringList rows = tool("tesseract", {big, "-", "tsv"}).split('\n');
        for (const QString& row : rows) {
            const QStringList f = row.split('\t');
            // level page block paragraph line word left top width height confidence text
            if (f.size() < 12 || f[0] != "5" || f[11].trimmed().isEmpty())
                continue;
            found.append({f[11].trimmed(), QRect(f[6].toInt() / 3, f[7].toInt() / 3,
                                                 f[8].toInt() / 3, f[9].toInt() / 3)});
        }
        return found;
    }

    // All the words of the window's picture, joined by blanks.
    QString text(qulonglong window, const QString& savePicture = {}) const {
        QStringList all;
        for (const Word& w : words(window, savePicture))
            all << w.text;
        return all.join(' ');
    }

    // Waits until the window's picture shows, for each entry of texts, one of that entry's
    // alternatives, as a reader takes them (readAlike; a hang guard only); what it showed last
    // goes to shown.
    bool waitForWords(qulonglong window, const QList<QStringList>& texts, int guardMs,
                      QString* shown = nullptr) const {
        for (int waited = 0;; waited += kPollMs) {
            const QString now = text(window);
            if (shown != nullptr)
                *shown = now;
            const QString read = readAlike(now);
            bool all = true;
            for (const QStringList& alternatives : texts) {
                bool one = false;
                for (const QString& t : alternatives)
                    one = one || (!t.isEmpty() && read.contains(readAlike(t)));
                all = all && one;
            }
            if (all)
                return true;
            if (waited >= guardMs)
                return false;
            QThread::msleep(kPollMs);
        }
    }
    bool waitForWords(qulonglong window, const QStringList& texts, int guardMs,
                      QString* shown = nullptr) const {
        QList<QStringList> each;
        for (const QString& t : texts)
            each.append(QStringList{t});
        return waitForWords(window, each, guardMs, shown);
    }

    // The centre of the first word of the window's picture that contains text; none: (-1, -1).
    QPoint placeOf(qulonglong window, const QString& text) const {
        for (const Word& w : words(window))
            if (w.text.contains(text, Qt::CaseInsensitive))
                return w.box.center();
        return {-1, -1};
    }

    // The text with the letters and digits a reader takes for each other made one: upper case,
    // O as 0, I and L as 1, S as 5, B as 8, Z as 2.
    static QString readAlike(const QString& text) {
        QString out = text.toUpper();
        const std::pair<QChar, QChar> alike[] = {{'O', '0'}, {'I', '1'}, {'L', '1'},
                                                 {'S', '5'}, {'B', '8'}, {'Z', '2'}};
        for (const auto& [from, to] : alike)
            out.replace(from, to);
        return out;
    }

private:
    static constexpr int kPollMs = 500;

    QString tool(const QString& program, const QStringList& args) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(findTool(program), args);
        process.waitForFinished(120000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    QTemporaryDir dir_;
    QProcess server_;
    QString display_;
    std::string reason_;
};

}  // namespace testsupport

#pragma once
// One application per test process with no drives but the image entry, a private cache folder
// for the work folders, the signature database of the build, and the forms a recovery passes
// through: first page, device page, progress window and results window. Questions and the
// image file dialog are answered through the program's test seams.

#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Prompt.h"
#include "recovery/app/mainform.h"
#include "recovery/app/screen1.h"
#include "recovery/app/screen2.h"
#include "recovery/app/statusdlg.h"
#include "support/ModalPrompts.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QListView;

struct ResultsWorld {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};
ResultsWorld& world();

// The folder that holds the work folders (the per-user base), ending in '/'.
QString workBase();

using testsupport::missingTool;
using testsupport::runTool;
// A FAT image of size KiB at path holding the files (copied into its root).
bool makeFatImage(const QString& path, int kib, const QStringList& files, QString* log);
// An image of sectors, named name in the world folder, with a JPEG header at each of the given
// sectors; its path.
QString makeRawImage(const QString& name, int sectors, std::initializer_list<int> photoSectors);

class Results : public ::testing::Test {
protected:
    Results();
    ~Results() override;

    // Chooses the action on the first page (by the button's object name), picks the image
    // entry on the device page with image as the chosen file, and presses Start.
    void recoverFromImage(const char* actionButton, const QString& image);
    QListView* listView() const;
    QStringList listedNames() const;
    QString statusPanel(int index) const;
    QStringList promptTexts() const;
    bool prompted(const QString& startOfText) const;
    void click(const char* objectName);

    std::vector<platform::PromptRequest> prompts;
    // Answers a question before the defaults (No to yes/no questions, else OK) apply; returns
    // None to leave it to them.
    std::function<platform::PromptResult(const platform::PromptRequest&)> answer;
    std::optional<QString> imageChoice;

private:
    testsupport::ScopedModalPrompts prompts_;
    platform::ScopedFileDialogHandler files_;
    std::unique_ptr<TMainForm> main_;
    std::unique_ptr<TFormScreen1> screen1_;
    std::unique_ptr<TStatusDialogForm> status_;
    std::unique_ptr<TFormScreen2> screen2_;
};

// A found file that copies nothing; for the name table.
std::unique_ptr<TCustomFile> makeNamedFile(const QString& name);

// Lists a carved file named name in the results window as a scan would leave it, with data as
// its copy in the work folder (made when missing); no copy when data is empty. The window owns
// the file.
TCustomFile* addFoundFile(const QString& name, const std::optional<QByteArray>& data);
// The debug log of the program while it exists, in a file of its own; lines() reads it back.
class ScopedDebugLog {
public:
    explicit ScopedDebugLog(const QString& path);
    ~ScopedDebugLog();
    QStringList lines() const;

private:
    QString path_;
};

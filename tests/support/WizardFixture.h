#pragma once
// One application per test process, a device table of image files standing in for the drives
// of the machine, a private cache folder for the work folders, and the forms of the wizard.

#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Prompt.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/inputdlg.h"
#include "recovery/app/mainform.h"
#include "recovery/app/screen1.h"
#include "recovery/app/screen2.h"
#include "support/ModalPrompts.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Where the drives and the cache of the run live; set up before anything reads the drive map.
struct WizardWorld {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    std::uint64_t hugeBytes = 0;  // more than the free space of the cache's file system
};
WizardWorld& world();

// The drives of the device table, in the order the device list shows them.
inline constexpr const char* kCard = "Windows drive D:";
inline constexpr const char* kDisk = "Windows drive E:";
inline constexpr const char* kHuge = "Windows drive F:";
inline constexpr const char* kImageEntry = "Media Image File...";

class Wizard : public ::testing::Test {
protected:
    Wizard();
    ~Wizard() override;

    // Shows the device page and lets its first activation run.
    void showDevicePage();
    QTreeWidget* tree() const;
    QTreeWidgetItem* item(const char* namePrefix) const;
    TDevice* device(const char* namePrefix) const;
    void select(const char* namePrefix);
    bool startEnabled() const;
    QStringList promptTexts() const;

    // Answers of the next questions, in order; Ok (or No) when none is left.
    std::deque<platform::PromptResult> answers;
    std::vector<platform::PromptRequest> prompts;
    // What the folder picker does each time it is shown: a folder to confirm, or nothing to
    // cancel.
    std::deque<std::optional<QString>> folderChoices;
    // What the image entry's open dialog answers, and what it was asked.
    std::optional<QString> imageChoice;
    std::vector<platform::FileDialogRequest> fileDialogs;
    int folderDialogs = 0;

private:
    testsupport::ScopedModalPrompts prompts_;
    platform::ScopedFileDialogHandler files_;
    QTimer dialogAnswerer_;
    std::unique_ptr<TMainForm> main_;
    std::unique_ptr<TFormScreen1> screen1_;
    std::unique_ptr<TFormScreen2> screen2_;
    std::unique_ptr<TDirSelectDialog> dirSelect_;
    std::unique_ptr<TInputForm> input_;
};

// Where the tests leave their pictures.
QString screenshotPath(const char* file);

#pragma once
// Shared pieces of the scan tests: image files in a temporary folder opened as the image device
// through the file-dialog seam, a recorder for message boxes, a headless scan host and the
// read-ahead cache reset around every case.

#include "carving/filsigdb.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Prompt.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/HeadlessScanHost.h"
#include "recovery/engine/RawFile.h"
#include "recovery/engine/RetryQuestion.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/devices.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::uint64_t kSector = 512;
inline constexpr int kPhotos = static_cast<int>(ScanMode::RecoverPhotos);
inline constexpr int kVideos = static_cast<int>(ScanMode::RecoverVideos);
inline constexpr int kFiles = static_cast<int>(ScanMode::RecoverFiles);

inline std::vector<std::uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

inline const std::vector<std::uint8_t> kJpegHeader = {0xFF, 0xD8, 0xFF, 0xE0};
// "RIFF", a length, "AVI ".
inline const std::vector<std::uint8_t> kAviHeader = {'R', 'I', 'F', 'F', 0,   0,
                                                     0,   0,   'A', 'V', 'I', ' '};

// A host that can act when the engine lets messages run.
class TestHost : public HeadlessScanHost {
public:
    void PumpMessages() override {
        ++pumps;
        if (onPump)
            onPump();
    }
    int pumps = 0;
    std::function<void()> onPump;
};

class ScanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceReadsInitialize();
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        host_.clear();
        DeviceReadsInitialize();
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A file of `size` bytes (sparse where nothing is written) with the given pieces.
    QString writeImage(
        const QString& name, std::uint64_t size,
        const std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>>& pieces = {}) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        EXPECT_TRUE(f.resize(static_cast<qint64>(size)));
        for (const auto& [offset, bytes] : pieces) {
            EXPECT_TRUE(f.seek(static_cast<qint64>(offset)));
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        return path(name);
    }

    // The image entry of the device list with the file opened through the file dialog.
    std::unique_ptr<TDevice> openImage(const QString& file) {
        auto device = std::make_unique<TDevice>();
        device->accessKind = TAccessKind::ImageFile;
        device->driveNumber = -1;
        device->mediaKind = TMediaKind::Removable;
        device->bytesPerSector = 512;
        device->name = QStringLiteral("Media Image File...");
        platform::ScopedFileDialogHandler dialog(
            [file](const platform::FileDialogRequest&) { return std::optional<QString>(file); });
        EXPECT_TRUE(device->openImageFile());
        prompts_.clear();  // the partition question
        return device;
    }

    // The signature database of the build, loaded and indexed into db and set on the host, as
    // file-mode scans need it; false when it cannot be read.
    bool useBuildSignatures(TFileSigDataBase& db) {
        db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
        if (!db.reload())
            return false;
        db.buildIndex();
        host_.setFileSigDb(&db);
        return true;
    }

    static QByteArray readAll(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    TestHost host_;
    ScopedScanHost hostScope_{host_};
    std::vector<platform::PromptRequest> prompts_;
    platform::PromptResult yesNoAnswer_ = platform::PromptResult::No;
    platform::ScopedPromptHandler promptHandler_{[this](const platform::PromptRequest& r) {
        prompts_.push_back(r);
        return r.buttons == platform::PromptButtons::YesNo ? yesNoAnswer_
                                                           : platform::PromptResult::Ok;
    }};
    ScopedRetryQuestionHandler retries_{
        [](const std::string&, const std::string&) { return TRetryChoice::Abort; }};
};

// The records of volumes a wipe unmounted: one written before the unmount and removed after the
// volume is mounted again leaves nothing to tell; one a killed program left names the card and
// how to mount it again, once, unless the volume is mounted there again by now.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "wiper/engine/volumes/UnmountRecords.h"

namespace {

class UnmountRecords : public testing::Test {
protected:
    void SetUp() override { SetUnmountRecordFolder(state_.path()); }
    void TearDown() override { SetUnmountRecordFolder({}); }
    QStringList records() const { return QDir(state_.path()).entryList(QDir::Files); }

    QTemporaryDir state_;
    QTemporaryDir media_;
};

TEST_F(UnmountRecords, OnlyAVolumeLeftUnmountedIsToldAndEachOnce) {
    const QString gone = media_.filePath("CARD");
    // Removed after the volume was mounted again: nothing to tell.
    RemoveUnmountRecord(WriteUnmountRecord(media_.filePath("BACK")));
    // Left by a killed program: one volume still unmounted, one mounted again since ("/").
    ASSERT_FALSE(WriteUnmountRecord(gone).isEmpty());
    ASSERT_FALSE(WriteUnmountRecord("/").isEmpty());
    ASSERT_EQ(records().size(), 2);

    const QStringList told = TakeUnmountRecords();

    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains("no longer mounted at " + gone)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("Remove the card and insert it again")) << told[0].toStdString();
    EXPECT_TRUE(records().isEmpty());
    EXPECT_TRUE(TakeUnmountRecords().isEmpty());
}

TEST_F(UnmountRecords, NoFolderKeepsNoRecord) {
    SetUnmountRecordFolder({});
    EXPECT_TRUE(WriteUnmountRecord(media_.filePath("CARD")).isEmpty());
    EXPECT_TRUE(TakeUnmountRecords().isEmpty());
    EXPECT_TRUE(records().isEmpty());
}

}  // namespace

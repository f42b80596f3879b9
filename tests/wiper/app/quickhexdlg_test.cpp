#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "platform/desktop/Prompt.h"
#include "wiper/app/CHexListCtrl.h"
#include "wiper/app/CQuickHexDlg.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// A volume image whose sector n starts with "S<n>", and the boxes the viewer shows.
class QuickHexTest : public testing::Test {
protected:
    void SetUp() override {
        QFile file(dir_.filePath("card.img"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(64 * 512));
        for (int n = 0; n < 64; ++n) {
            file.seek(n * 512);
            file.write(QByteArray("S") + QByteArray::number(n));
        }
        image_ = file.fileName();
    }

    std::unique_ptr<CQuickHexDlg> open(std::optional<std::uint64_t> sectors) {
        auto viewer = std::make_unique<CQuickHexDlg>(
            "/media/card", [this](const QString&) { return image_; }, nullptr,
            [sectors](const QString&) { return sectors; });
        viewer->show();
        return viewer;
    }
    static QString firstRow(CQuickHexDlg& viewer) {
        return viewer.findChild<CHexListCtrl*>(QString::number(res::IDC_HEX_LIST))->RowText(0);
    }
    static QScrollBar* bar(CQuickHexDlg& viewer) {
        return viewer.findChild<QScrollBar*>(QString::number(res::IDC_HEX_SCROLL));
    }
    static QString label(CQuickHexDlg& viewer, int id) {
        return viewer.findChild<QLabel*>(QString::number(id))->text();
    }

    QTemporaryDir dir_;
    QString image_;
    QStringList boxes_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        boxes_ << request.text;
        return platform::PromptResult::Ok;
    }};
};

TEST_F(QuickHexTest, LargeVolumesMoveSeveralSectorsPerScrollPosition) {
    struct Case {
        std::uint64_t sectors;
        std::uint64_t step;
        int range;
    };
    for (const Case c : {Case{100000, 3, 32000}, Case{5000, 1, 5000}, Case{31999, 1, 31999},
                         Case{(8ull << 40) / 512, (8ull << 40) / 512 / 32000, 32000}}) {
        auto viewer = open(c.sectors);
        EXPECT_EQ(viewer->Step(), c.step) << c.sectors;
        EXPECT_EQ(bar(*viewer)->maximum(), c.range) << c.sectors;
        EXPECT_EQ(label(*viewer, res::IDC_SECTOR_COUNT), QString::number(c.sectors));
    }
    auto viewer = open(100000);
    bar(*viewer)->setSliderPosition(10);  // the thumb dragged to position 10
    EXPECT_EQ(viewer->CurrentSector(), 30u);
    EXPECT_EQ(label(*viewer, res::IDC_SECTOR_READ), "30");
    EXPECT_TRUE(firstRow(*viewer).startsWith("0000000000003c00  53 33 30")) << "S30";
}

TEST_F(QuickHexTest, LineStepsStopAtBothEnds) {
    auto viewer = open(64);
    EXPECT_EQ(viewer->windowTitle(), "Quick Hex  [/media/card]");
    EXPECT_TRUE(firstRow(*viewer).contains("S0")) << firstRow(*viewer).toStdString();
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(viewer->CurrentSector(), 0u);
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(firstRow(*viewer).contains("S1"));
    bar(*viewer)->setSliderPosition(63);
    EXPECT_TRUE(firstRow(*viewer).contains("S63"));
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(viewer->CurrentSector(), 64u) << "stops at the sector count";
    EXPECT_TRUE(firstRow(*viewer).startsWith("0000000000008000  00 00"))
        << "past the end shows zeros";
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(QuickHexTest, SaysWhenTheMediumCannotBeReadOrOpened) {
    auto unreadable = open(std::nullopt);
    EXPECT_EQ(boxes_, QStringList{"Unable to read media"});
    EXPECT_EQ(unreadable->findChild<CHexListCtrl*>()->count(), 0);

    boxes_.clear();
    image_ = dir_.filePath("unplugged.img");
    auto unplugged = open(64);
    EXPECT_EQ(boxes_, QStringList{"Failed !"});
    EXPECT_TRUE(firstRow(*unplugged).startsWith("0000000000000000  00 00"));
}

}  // namespace

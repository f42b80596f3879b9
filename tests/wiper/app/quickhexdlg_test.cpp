#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "platform/desktop/Prompt.h"
#include "wiper/app/viewer/CHexListCtrl.h"
#include "wiper/app/viewer/CQuickHexDlg.h"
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
    for (const Case c : {Case{100000, 3, 32000}, Case{5000, 1, 4999}, Case{31999, 1, 31998},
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
    // The thumb at the end shows the last sector, also where the positions do not divide the
    // sectors evenly.
    for (const std::uint64_t sectors : {100000ull, 95999ull, 64000ull}) {
        auto large = open(sectors);
        bar(*large)->setSliderPosition(bar(*large)->maximum());
        EXPECT_EQ(large->CurrentSector(), sectors - 1);
        EXPECT_EQ(label(*large, res::IDC_SECTOR_READ), QString::number(sectors - 1));
        bar(*large)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(large->CurrentSector(), sectors - 1);
        bar(*large)->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(large->CurrentSector(), sectors - 2);
        EXPECT_EQ(
            bar(*large)->sliderPosition(),
            std::min<int>(bar(*large)->maximum(), static_cast<int>((sectors - 2) / large->Step())));
    }
}

TEST_F(QuickHexTest, LineStepsStopAtBothEnds) {
    auto viewer = open(64);
    EXPECT_EQ(viewer->windowTitle(), "Quick Hex  [/media/card]");
    EXPECT_TRUE(firstRow(*viewer).contains("S0")) << firstRow(*viewer).toStdString();
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(viewer->CurrentSector(), 0u);
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(firstRow(*viewer).contains("S1"));
    // Dragged to the end: the last sector, 63 of 64, and no step beyond it.
    bar(*viewer)->setSliderPosition(bar(*viewer)->maximum());
    EXPECT_EQ(bar(*viewer)->maximum(), 63);
    EXPECT_TRUE(firstRow(*viewer).contains("S63"));
    EXPECT_EQ(label(*viewer, res::IDC_SECTOR_READ), "63");
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(viewer->CurrentSector(), 63u) << "stops at the last sector";
    EXPECT_TRUE(firstRow(*viewer).contains("S63"));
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

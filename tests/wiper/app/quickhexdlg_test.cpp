/*
 * Checks how the quick hex viewer maps its scroll bar, keys and wheel onto the sectors of a
 * volume, using a 64-sector image file in which sector n starts with the ASCII text "S<n>". open()
 * builds a viewer whose path lookup always returns image_ and whose size callback returns the
 * sector count the test chooses, so one image can stand for volumes of any size. The helpers find
 * the list, bar and labels by the resource id set as their object name. Every message box goes
 * through prompts_, which records its text in boxes_ and answers Ok, so a test can check that no
 * box appeared.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <functional>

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
        // Sizing the file to 64 × 512 bytes first makes every sector exist and be zero past its
        // marker, so seeking to any sector start stays inside the file.
        ASSERT_TRUE(file.resize(64 * 512));
        for (int n = 0; n < 64; ++n) {
            file.seek(n * 512);
            file.write(QByteArray("S") + QByteArray::number(n));
        }
        image_ = file.fileName();
    }

    // The size callback stands for the volume's sector count, and std::nullopt stands for a medium
    // whose size cannot be read; the image path is read from image_ at call time, so changing
    // image_ before open() points the viewer elsewhere.
    std::unique_ptr<CQuickHexDlg> open(std::optional<std::uint64_t> sectors) {
        auto viewer = std::make_unique<CQuickHexDlg>(
            "/media/card", [this](const QString&) { return image_; }, nullptr,
            [sectors](const QString&) { return sectors; });
        // The viewer is shown so that its widgets get real geometry before keys and wheel events
        // are sent to them.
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
    // One notch of the wheel over the rows (positive: away from the user).
    static void turnWheel(QWidget& rows, int angle) {
        // A QAbstractScrollArea takes wheel input on its viewport, so the event is sent there when
        // the rows are a scroll area, and to the widget itself otherwise.
        auto* area = qobject_cast<QAbstractScrollArea*>(&rows);
        QWidget* target = area != nullptr ? area->viewport() : &rows;
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        // In Qt one notch is an angle delta of 120; pixelDelta stays empty so that only the angle
        // counts.
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &wheel);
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
    // Each case gives the sector count and the expected sectors per bar position and bar maximum:
    // 5000 and 31999 sectors get one sector per position and a maximum of sectors − 1. 100000
    // sectors is 3.125 per position, kept at 3 with the bar capped at 32000. An 8 TiB volume has
    // 17179869184 sectors, so it moves 536870 sectors per position.
    for (const Case c : {Case{100000, 3, 32000}, Case{5000, 1, 4999}, Case{31999, 1, 31998},
                         Case{(8ull << 40) / 512, (8ull << 40) / 512 / 32000, 32000}}) {
        auto viewer = open(c.sectors);
        EXPECT_EQ(viewer->Step(), c.step) << c.sectors;
        EXPECT_EQ(bar(*viewer)->maximum(), c.range) << c.sectors;
        EXPECT_EQ(label(*viewer, res::IDC_SECTOR_COUNT), QString::number(c.sectors));
    }
    auto viewer = open(100000);
    // With 3 sectors per position, position 10 is sector 30, whose offset is 30 × 512 = 15360 =
    // 0x3c00; 53 33 30 are the bytes of "S30".
    bar(*viewer)->setSliderPosition(10);  // the thumb dragged to position 10
    EXPECT_EQ(viewer->CurrentSector(), 30u);
    EXPECT_EQ(label(*viewer, res::IDC_SECTOR_READ), "30");
    EXPECT_TRUE(firstRow(*viewer).startsWith("0000000000003c00  53 33 30")) << "S30";
    // The thumb at the end shows the last sector, also where the positions do not divide the
    // sectors evenly.
    for (const std::uint64_t sectors : {100000ull, 95999ull, 64000ull}) {
        auto large = open(sectors);
        // At 3 sectors per position, position 32000 alone would mean sector 96000, but the test
        // expects the last sector, 99999.
        bar(*large)->setSliderPosition(bar(*large)->maximum());
        EXPECT_EQ(large->CurrentSector(), sectors - 1);
        EXPECT_EQ(label(*large, res::IDC_SECTOR_READ), QString::number(sectors - 1));
        bar(*large)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(large->CurrentSector(), sectors - 1);
        bar(*large)->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(large->CurrentSector(), sectors - 2);
        // After one step back, the thumb follows the sector but stays within the bar: for 100000
        // sectors, 99998 / 3 = 33332, which is capped at the maximum of 32000.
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
    // With one sector per position, 64 sectors give positions 0 to 63.
    EXPECT_EQ(bar(*viewer)->maximum(), 63);
    EXPECT_TRUE(firstRow(*viewer).contains("S63"));
    EXPECT_EQ(label(*viewer, res::IDC_SECTOR_READ), "63");
    bar(*viewer)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(viewer->CurrentSector(), 63u) << "stops at the last sector";
    EXPECT_TRUE(firstRow(*viewer).contains("S63"));
    EXPECT_TRUE(boxes_.isEmpty());
}

// Over the rows, the keys that move through a document and the wheel move through the sectors:
// arrows and Page Up/Down one sector (the window shows one whole sector), Home and End to the
// first and the last, the wheel as it turns the bar; never past either end.
TEST_F(QuickHexTest, KeysAndWheelOverTheRowsMoveThroughTheSectors) {
    // The wheel cases read the system setting for lines per notch, so that one notch is expected
    // to move that many sectors on any machine.
    const int lines = QApplication::wheelScrollLines();
    const struct {
        const char* what;
        std::uint64_t from;
        std::function<void(QWidget& rows)> press;
        std::uint64_t to;
    } cases[] = {
        {"down", 5, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_Down); }, 6},
        {"up", 5, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_Up); }, 4},
        {"page down", 5, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_PageDown); }, 6},
        {"page up", 5, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_PageUp); }, 4},
        {"home", 5, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_Home); }, 0},
        {"end", 5, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_End); }, 63},
        {"down at the end", 63, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_Down); }, 63},
        {"page up at the start", 0, [](QWidget& r) { QTest::keyClick(&r, Qt::Key_PageUp); }, 0},
        {"wheel down", 5, [](QWidget& r) { turnWheel(r, -120); }, 5u + lines},
        {"wheel up", 5, [](QWidget& r) { turnWheel(r, 120); }, 5u - lines},
        {"wheel up at the start", 0, [](QWidget& r) { turnWheel(r, 120); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto viewer = open(64);
        // On 64 sectors there is one sector per position, so the bar position equals the sector
        // number, as the checks below also assume.
        bar(*viewer)->setSliderPosition(static_cast<int>(c.from));
        ASSERT_EQ(viewer->CurrentSector(), c.from);
        auto* rows = viewer->findChild<CHexListCtrl*>(QString::number(res::IDC_HEX_LIST));
        rows->setFocus();
        c.press(*rows);
        EXPECT_EQ(viewer->CurrentSector(), c.to);
        EXPECT_EQ(label(*viewer, res::IDC_SECTOR_READ), QString::number(c.to));
        EXPECT_TRUE(firstRow(*viewer).contains("S" + QString::number(c.to)));
        EXPECT_EQ(bar(*viewer)->sliderPosition(), static_cast<int>(c.to));
    }
    // On a volume of several sectors per bar position, End and Home still reach both ends.
    auto large = open(100000);
    // End must reach sector 99999 even though the bar's last position only reaches 96000 at 3
    // sectors per position.
    auto* rows = large->findChild<CHexListCtrl*>(QString::number(res::IDC_HEX_LIST));
    QTest::keyClick(rows, Qt::Key_End);
    EXPECT_EQ(large->CurrentSector(), 99999u);
    QTest::keyClick(rows, Qt::Key_Home);
    EXPECT_EQ(large->CurrentSector(), 0u);
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(QuickHexTest, SaysWhenTheMediumCannotBeReadOrOpened) {
    // A size that cannot be read gives one box and leaves the hex list empty.
    auto unreadable = open(std::nullopt);
    EXPECT_EQ(boxes_, QStringList{"Unable to read media"});
    EXPECT_EQ(unreadable->findChild<CHexListCtrl*>()->count(), 0);

    boxes_.clear();
    // The file does not exist, so the size is known but the read fails; the viewer reports "Failed
    // !" and shows a sector of zero bytes.
    image_ = dir_.filePath("unplugged.img");
    auto unplugged = open(64);
    EXPECT_EQ(boxes_, QStringList{"Failed !"});
    EXPECT_TRUE(firstRow(*unplugged).startsWith("0000000000000000  00 00"));
}

}  // namespace

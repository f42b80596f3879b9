/*
 * Tests the dialog that picks a wipe method. On its first opening it measures the write speed with
 * a probe file in a private folder and stores the figure; its labels show the chosen method's
 * details; the passes row belongs to random write; the "set as default" box starts in a given
 * state; and OK records either a choice for this run in the session object or a default in the
 * profile. The fixture builds a fresh configuration home, an ini profile at the application's
 * profile file and an engine over that profile and the session. It also sets the class-wide write
 * time to 1, so a test can tell whether measuring or loading replaced it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/base/Clock.h"
#include "platform/desktop/IniProfile.h"
#include "tests/support/FreshConfigHome.h"
#include "wiper/app/wipe/CDeleteTypeDlg.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/methods/SessionMethod.h"
#include "wiper/engine/methods/WriteSpeedProbe.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// A fresh profile, the application's choice of this run and a private probe folder.
class DeleteTypeDlgTest : public testsupport::FreshConfigHome {
protected:
    // The base SetUp runs first, so the profile file name already points into the fresh
    // configuration home.
    void SetUp() override {
        FreshConfigHome::SetUp();
        profile_ = std::make_unique<platform::IniProfile>(platform::skarvelProfileFile());
        // The engine is given the profile and the session; both are declared before engine_, so
        // they are built before it and destroyed after it.
        engine_ = std::make_unique<CWipeEngine>(*profile_, session_);
        // The write time is set through the class, so it carries over from one test to the next
        // unless it is reset here.
        CWipeMethod::SetWriteTime(1);
    }

    // Opens the dialog as its command does: the first show fills it.
    std::unique_ptr<CDeleteTypeDlg> open(bool offerDefault) {
        // The dialog gets the offer-default flag, the engine, the session, the profile and the
        // probe folder; showing it is what fills it.
        auto dialog = std::make_unique<CDeleteTypeDlg>(offerDefault, *engine_, session_, *profile_,
                                                       probeFolder());
        dialog->show();
        return dialog;
    }
    // Inside the configuration home, so the folder goes away with it.
    QString probeFolder() const { return config_.path() + "/probe"; }
    int stored(const char* section, const char* entry) {
        // -100 is returned when the entry is absent, and the tests compare against it to mean "not
        // stored".
        return profile_->GetProfileInt(section, entry, -100);
    }
    template <typename Widget>
    static Widget* control(QWidget& dialog, int id) {
        // Controls are found by an object name equal to their resource id written as a number.
        return dialog.findChild<Widget*>(QString::number(id));
    }
    static void choose(CDeleteTypeDlg& dialog, int method) {
        auto* methods = control<QComboBox>(dialog, res::IDC_METHOD_COMBO);
        methods->setCurrentIndex(method);
        // In Qt, setCurrentIndex does not emit activated, which comes only from user interaction,
        // so it is emitted by hand to run the dialog's handler.
        Q_EMIT methods->activated(method);
    }

    static void clickOk(CDeleteTypeDlg& dialog) {
        control<QPushButton>(dialog, res::IDOK)->click();
    }

    SessionMethod session_;
    std::unique_ptr<platform::IniProfile> profile_;
    std::unique_ptr<CWipeEngine> engine_;
};

TEST_F(DeleteTypeDlgTest, FirstOpeningMeasuresTheWriteSpeedOnceInThePrivateFolder) {
    std::uint64_t now = 5000;
    // Each reading of the tick source advances it by 40, so any two readings differ and the
    // measured time cannot be zero.
    ScopedTickSource clock([&] { return now += 40; });
    auto dialog = open(true);
    const int measured = stored("Delete Time", "Time");
    EXPECT_GT(measured, 0);
    EXPECT_EQ(CWipeMethod::GetWriteTime(), static_cast<std::uint64_t>(measured));
    // The probe file is removed once the measurement is done.
    EXPECT_FALSE(QFile::exists(probeFolder() + "/" + kProbeFileName));
    // 0x0077 covers the group and other permission flags of QFileDevice; none may be set.
    EXPECT_EQ(QFileInfo(probeFolder()).permissions() & 0x0077, 0) << "owner-only folder";
    EXPECT_EQ(control<QComboBox>(*dialog, res::IDC_METHOD_COMBO)->currentText(), "Zero Write");
    EXPECT_EQ(control<QComboBox>(*dialog, res::IDC_METHOD_COMBO)->count(), 14);

    // A stored figure is loaded, never measured again.
    ASSERT_TRUE(profile_->WriteProfileInt("Delete Time", "Time", 300));
    // With a figure stored, MeasureWriteSpeed reports Stored and loads the figure into the
    // class-wide write time.
    EXPECT_EQ(MeasureWriteSpeed(*profile_, probeFolder()), WriteSpeedSource::Stored);
    EXPECT_EQ(CWipeMethod::GetWriteTime(), 300u);
}

TEST_F(DeleteTypeDlgTest, TheProbeNeverWritesThroughALinkedFolder) {
    QTemporaryDir elsewhere;
    // The probe folder's name is made a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere.path(), probeFolder()));
    // The probe refuses the link: nothing is written in the linked folder, nothing is stored, and
    // the write time is still the 1 set in SetUp.
    EXPECT_EQ(MeasureWriteSpeed(*profile_, probeFolder()), WriteSpeedSource::NotMeasured);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_EQ(stored("Delete Time", "Time"), -100);
    EXPECT_EQ(CWipeMethod::GetWriteTime(), 1u);
}

TEST_F(DeleteTypeDlgTest, ShowsTheMethodsDetailsAndTheHiddenTimeForOneHundredMegabytes) {
    // A stored figure lets the dialog open without measuring.
    ASSERT_TRUE(profile_->WriteProfileInt("Delete Time", "Time", 300));
    auto dialog = open(true);
    EXPECT_FALSE(control<QLabel>(*dialog, res::IDC_DESCRIPTION)->text().isEmpty());
    // The level label must match the level text of the engine's method at index 2.
    EXPECT_EQ(control<QLabel>(*dialog, res::IDC_LEVEL)->text(),
              engine_->Methods()[2]->GetLevelText());
    // The time label is filled even though it is hidden.
    EXPECT_EQ(control<QLabel>(*dialog, res::IDC_TIME)->text(), "0 hrs 0 mins 10 secs");
    EXPECT_TRUE(control<QLabel>(*dialog, res::IDC_TIME)->isHidden());
}

TEST_F(DeleteTypeDlgTest, ThePassesRowBelongsToRandomWriteAlone) {
    ASSERT_TRUE(profile_->WriteProfileInt("Delete Time", "Time", 300));
    auto dialog = open(true);
    auto* passes = control<QComboBox>(*dialog, res::IDC_PASSES_LIST);
    EXPECT_TRUE(passes->isHidden());
    choose(*dialog, kRandomWriteMethod);
    EXPECT_FALSE(passes->isHidden());
    // With no stored count the first item, "1", is selected.
    EXPECT_EQ(passes->currentText(), "1") << "no stored count selects the first item";
    EXPECT_EQ(control<QLabel>(*dialog, res::IDC_PASSES_LABEL)->text(), "Choose number of Passes");
    // Choosing any other method hides the row again.
    choose(*dialog, 5);
    EXPECT_TRUE(passes->isHidden());
}

TEST_F(DeleteTypeDlgTest, TheDefaultBoxStartsCheckedOnlyForSelectDeleteTypeWithoutAChoice) {
    ASSERT_TRUE(profile_->WriteProfileInt("Delete Time", "Time", 300));
    struct Case {
        bool offerDefault;
        bool hasChoice;
        int choice;
        bool checked;
    };
    // Each case gives the offer flag, whether the session holds a choice, that choice, and the
    // expected state of the box; in this table the box starts checked only when the flag is set,
    // and a session choice of 7 leaves it unchecked while 0 does not.
    for (const Case c : {Case{true, false, 0, true}, Case{false, false, 0, false},
                         Case{true, true, 0, true}, Case{true, true, 7, false}}) {
        // Set before each opening; the dialog is given session_ itself and reads the choice from
        // it.
        session_ = SessionMethod{c.hasChoice, c.choice, 0};
        auto dialog = open(c.offerDefault);
        EXPECT_EQ(control<QCheckBox>(*dialog, res::IDC_SET_AS_DEFAULT)->isChecked(), c.checked)
            << c.offerDefault << c.hasChoice << c.choice;
        if (c.hasChoice) {
            // A choice held for this run is the method shown when the dialog opens.
            EXPECT_EQ(control<QComboBox>(*dialog, res::IDC_METHOD_COMBO)->currentIndex(), c.choice);
        }
    }
}

TEST_F(DeleteTypeDlgTest, OkRecordsAChoiceForThisRunOrAStoredDefault) {
    ASSERT_TRUE(profile_->WriteProfileInt("Delete Time", "Time", 300));
    {
        auto dialog = open(false);
        choose(*dialog, kRandomWriteMethod);
        // Items start at "1", so index 4 selects 5 passes, as GetPasses and the session show.
        control<QComboBox>(*dialog, res::IDC_PASSES_LIST)->setCurrentIndex(4);
        clickOk(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->GetMethod(), kRandomWriteMethod);
        EXPECT_EQ(dialog->GetPasses(), 5);
        EXPECT_TRUE(session_.m_bSessionMethod);
        EXPECT_EQ(session_.m_nSessionMethod, kRandomWriteMethod);
        EXPECT_EQ(session_.m_nSessionPasses, 5);
        // With the box unchecked, OK fills only the session.
        EXPECT_EQ(stored("Delete Type", "Type"), -100) << "the profile is not touched";
        EXPECT_EQ(stored("Pass Number", "Passes"), -100);
    }
    {
        // The next opening shows the choice of this run; checking the box stores it.
        auto dialog = open(true);
        EXPECT_EQ(control<QComboBox>(*dialog, res::IDC_PASSES_LIST)->currentText(), "5");
        control<QCheckBox>(*dialog, res::IDC_SET_AS_DEFAULT)->setChecked(true);
        clickOk(*dialog);
        // Storing a default clears the choice held for this run.
        EXPECT_FALSE(session_.m_bSessionMethod);
        EXPECT_EQ(stored("Delete Type", "Type"), kRandomWriteMethod);
        EXPECT_EQ(stored("Pass Number", "Passes"), 5);
        // The engine reports the new default straight away.
        EXPECT_EQ(engine_->GetDefaultMethod(), kRandomWriteMethod);
    }
}

TEST_F(DeleteTypeDlgTest, AStoredPassCountOutsideTheListSelectsNothingAndGivesNoPasses) {
    ASSERT_TRUE(profile_->WriteProfileInt("Delete Time", "Time", 300));
    // 12 is not an item in the passes list, so nothing is selected and OK reports 0 passes.
    ASSERT_TRUE(profile_->WriteProfileInt("Pass Number", "Passes", 12));
    auto dialog = open(false);
    choose(*dialog, kRandomWriteMethod);
    EXPECT_EQ(control<QComboBox>(*dialog, res::IDC_PASSES_LIST)->currentIndex(), -1);
    clickOk(*dialog);
    EXPECT_EQ(dialog->GetPasses(), 0);
}

}  // namespace

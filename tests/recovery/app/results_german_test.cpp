// A recovery in German with every missing text reported (as TRANSLTEST does): the scan and
// its cancellation, the recovery and its cancellation, a work folder that cannot be made.

#include "recovery/engine/StatusDialogModel.h"
#include "support/QtPrinters.h"
#include "support/ResultsFixture.h"
#include "support/ShippedLanguage.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

struct Walk {
    const char* name;
    const char* cancelDuring;  // the progress title at which Cancel is pressed; null: never
    bool workFolderTaken;      // a link stands where the work folders go
    const char* expected;      // the English source of a message the walk shows
};

const Walk kWalks[] = {
    {"ScanCancelled", "Scanning...", false,
     "Scan cancelled.\n\n$productnameshort$ was in the process of searching for recoverable "
     "files. Since the scan was terminated by the user the entire drive was not searched, there "
     "may be additional files available for recovery."},
    {"ReadingCancelled", "Reading...", false,
     "Reading cancelled.\n\n$productnameshort$ was in the process of recovering files. Since "
     "the scan was terminated by the user the entire drive was not recovered, there may be "
     "additional files available for recovery."},
    {"WorkFolderTaken", nullptr, true, nullptr},
};

class GermanRecovery : public Results, public ::testing::WithParamInterface<Walk> {
protected:
    ShippedLanguageInForce german{1031};
};

TEST_P(GermanRecovery, ShowsNoTextMissingFromTheLanguage) {
    const Walk& c = GetParam();
    ASSERT_TRUE(german.active());
    QTimer canceller;
    if (c.cancelDuring) {
        const QString title = german.translated(c.cancelDuring);
        canceller.setInterval(0);
        QObject::connect(&canceller, &QTimer::timeout, [title] {
            if (StatusDialog->Visible() && StatusDialog->Title() == title)
                StatusDialog->CancelBtnClick();
        });
        canceller.start();
    }
    // The folder of the work folders replaced by a link: no work folder can be made.
    const QString base = workBase().chopped(1);
    if (c.workFolderTaken) {
        ASSERT_TRUE(QDir(base).removeRecursively());
        ASSERT_TRUE(QFile::link(world().path("elsewhere"), base));
    }
    recoverFromImage("LbSpeedButtonRecPhotos", makeRawImage("german.img", 4096, {0, 8, 2048}));
    canceller.stop();
    if (c.workFolderTaken)
        QFile::remove(base);

    QStringList missing;
    for (const platform::PromptRequest& r : prompts)
        if (r.caption == ShippedLanguageInForce::kMissingCaption)
            missing << r.text;
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
    ASSERT_FALSE(prompts.empty());
    const QString message =
        c.expected ? german.translated(c.expected)
                   : german.translated("Cannot create directory %s. %s").section("%s", 0, 0);
    EXPECT_NE(message, c.expected ? QString(c.expected) : QString("Cannot create directory "));
    EXPECT_TRUE(prompted(message)) << promptTexts().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, GermanRecovery, ::testing::ValuesIn(kWalks),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

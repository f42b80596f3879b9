// The erase window on a made-up machine with media in memory: the confirmation, the erase run
// by run inside the window's modal session, Cancel, the write-error alert, and what is reported
// when sectors could not be written, the flush failed or the device could not be opened; and a
// mounted medium, the start-up disk or a device the list did not find refused before anything
// is opened.

#include "MediaFixture.h"
#include "mac/app/ActionController.h"
#include "mac/app/OptionsController.h"
#include "mac/app/WipeController.h"
#include "mac/engine/EraseRefusal.h"
#include "mac/engine/Lang.h"
#include "platform/devices/MediumRules.h"
#include "platform/devices/MediumUse.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace {

class Erase : public MediaApp {
protected:
    // A medium standing for /dev/sdb of the machine (unmounted, not the start-up disk).
    std::shared_ptr<MemoryDevice> medium(std::uint64_t sectors = 1000, unsigned major = 8,
                                         unsigned minor = 16) {
        auto d = std::make_shared<MemoryDevice>("CARD", major, minor, sectors);
        control->setCurrDevice(d);
        return d;
    }

    WipeController& wipe() { return *control->getWipeController(); }
};

TEST_F(Erase, ShowsTheMediumAndWritesZerosInBatchesOfRuns) {
    auto d = medium(20000);
    control->getOptionsController()->setSecAtOnce(128);
    wipe().show();
    const WipeWindow* w = wipe().window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->oDrive->text(), "CARD");
    EXPECT_EQ(w->oBytesPerSector->text(), "512");
    EXPECT_EQ(w->oTotalSize->text(), "9.77 MB");

    std::vector<int> progress;
    d->onWrite = [&](std::uint64_t) {
        progress.push_back(w->oProgress->value());
        EXPECT_TRUE(wipe().isWiping());
        EXPECT_FALSE(w->wipeButton->isEnabled());
    };
    answers = {1};
    log.clear();
    wipe().WipeClick();

    EXPECT_TRUE(d->allZero());
    // Batches of 64 runs of 128 sectors (4 MiB), the last one shorter.
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> batches{
        {0, 8192}, {8192, 8192}, {16384, 3616}};
    EXPECT_EQ(d->writes, batches);
    // Progress shown after each batch: 8192 × 100 / 20000 = 40, ...
    EXPECT_EQ(progress, (std::vector<int>{0, 40, 81}));
    EXPECT_EQ(d->events, (std::vector<std::string>{"flush", "close"}));
    EXPECT_EQ(alertTitles(), QStringList{"Wipe Confirmaton"});
    EXPECT_EQ(log, (QStringList{"User selected wipe utility", "Preparing wiping CARD",
                                "Starting wiping...", "Wiping done"}));
    EXPECT_FALSE(wipe().isWiping());
    EXPECT_TRUE(w->isVisible());  // the window stays open
    EXPECT_TRUE(w->wipeButton->isEnabled());
}

// The window tells how the erase ended, the bar where the erase got to; the next erase (or the
// window shown again) starts with an empty line.
TEST_F(Erase, TheWindowTellsHowTheEraseEnded) {
    struct Case {
        const char* what;
        bool german;
        std::set<std::uint64_t> bad;
        bool failFlush;
        const char* status;
    };
    const Case cases[] = {
        {"done", false, {}, false, "Erase complete: every sector of 'CARD' now holds zeros."},
        {"bad sectors",
         false,
         {7, 8},
         false,
         "Erase ended: 2 of 100 sectors of 'CARD' could not be written and still hold their old "
         "data."},
        {"flush failed",
         false,
         {},
         true,
         "Erase ended, but the zeros written could not be confirmed on 'CARD'."},
        {"done in German",
         true,
         {},
         false,
         "Löschen abgeschlossen: Jeder Sektor von 'CARD' enthält jetzt Nullen."},
    };
    control->getOptionsController()->setRetryCount(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.german)
            useGerman();
        auto d = medium(100);
        d->bad = c.bad;
        d->failFlush = c.failFlush;
        wipe().show();
        const WipeWindow* w = wipe().window();
        EXPECT_TRUE(w->oStatus->text().isEmpty());
        EXPECT_EQ(w->oProgress->value(), 0);
        answers = {1};
        wipe().WipeClick();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->oStatus->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(w->oProgress->value(), 100);
        // Wipe again: the line of the last erase goes as the next one starts.
        d->onWrite = [&](std::uint64_t) { EXPECT_TRUE(w->oStatus->text().isEmpty()); };
        answers = {1};
        wipe().WipeClick();
        EXPECT_EQ(w->oStatus->text(), QString::fromUtf8(c.status));
        wipe().show();
        EXPECT_TRUE(w->oStatus->text().isEmpty());
        EXPECT_EQ(w->oProgress->value(), 0);
    }
}

TEST_F(Erase, NoWritesNothing) {
    auto d = medium();
    wipe().show();
    answers = {0};
    wipe().WipeClick();
    EXPECT_EQ(d->opens, 0);
    EXPECT_TRUE(d->untouched());
    EXPECT_FALSE(wipe().window()->isVisible());
    EXPECT_TRUE(control->getActionController()->window()->isVisible());
}

// Refused before anything is opened, with the catalogue's reason.
TEST_F(Erase, MountedStartUpAndUnlistedMediaAreRefused) {
    struct Case {
        const char* what;
        unsigned major;
        unsigned minor;
        bool listed;
        const char* says;
    };
    const Case cases[] = {
        {"card with a mounted partition", 8, 32, true, "sdc1 is mounted on /media/user/CARD"},
        {"mounted partition", 8, 33, true, "sdc1 is mounted on /media/user/CARD"},
        {"start-up disk", 259, 0, true, "nvme0n1 is on the start-up disk"},
        {"start-up partition", 259, 1, true, "nvme0n1p1 is on the start-up disk"},
        {"not from the list", 0, 0, false, "was not found by the device list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = std::make_shared<MemoryDevice>("CARD", c.major, c.minor, 100, c.listed);
        control->setCurrDevice(d);
        wipe().show();
        alerts.clear();
        log.clear();
        answers = {1};
        wipe().WipeClick();
        EXPECT_EQ(d->opens, 0);
        EXPECT_TRUE(d->untouched());
        ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Cannot erase media"}));
        EXPECT_TRUE(alerts[1].message.startsWith("'CARD' was not erased: "))
            << alerts[1].message.toStdString();
        EXPECT_TRUE(alerts[1].message.contains(c.says)) << alerts[1].message.toStdString();
        EXPECT_FALSE(log.contains("Starting wiping..."));
        EXPECT_FALSE(wipe().isWiping());
    }
}

// Cancel (the button or Escape) ends the modal session after the current run, flushes and
// closes the device, goes back to the start window and says how far the erase got.
TEST_F(Erase, CancelStopsAfterTheCurrentRun) {
    const std::vector<std::function<void(WipeWindow*)>> cancels = {
        [](WipeWindow* w) { w->cancelButton->click(); },
        [](WipeWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }};
    for (std::size_t i = 0; i < cancels.size(); ++i) {
        SCOPED_TRACE(i);
        // Batches of 81 runs of 100 sectors: 8100 sectors each.
        auto d = medium(40000);
        control->getOptionsController()->setSecAtOnce(100);
        wipe().show();
        d->onWrite = [&](std::uint64_t first) {
            if (first == 16200)
                QTimer::singleShot(0, [&] { cancels[i](wipe().window()); });
        };
        alerts.clear();
        log.clear();
        answers = {1};
        wipe().WipeClick();
        ASSERT_GE(d->writes.size(), 3u);
        EXPECT_LE(d->writes.size(), 4u);
        EXPECT_EQ(d->events, (std::vector<std::string>{"flush", "close"}));
        EXPECT_TRUE(log.contains("Wiping done"));
        EXPECT_FALSE(wipe().window()->isVisible());
        EXPECT_TRUE(control->getActionController()->window()->isVisible());
        EXPECT_FALSE(wipe().isWiping());
        ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Erase cancelled"}));
        EXPECT_EQ(alerts[1].style, AlertStyle::Informational);
        const QString written = QString::number(8100 * (d->writes.size()));
        EXPECT_EQ(alerts[1].message, "Erase cancelled: " + written +
                                         " of 40000 sectors of 'CARD' were overwritten with "
                                         "zeros; the others still hold their data.");
    }
    // Escape with no erase running closes the window as Cancel does.
    wipe().show();
    QTest::keyClick(wipe().window(), Qt::Key_Escape);
    EXPECT_FALSE(wipe().window()->isVisible());
    EXPECT_TRUE(control->getActionController()->window()->isVisible());
}

// A bad sector: the write-error alert at the first failed attempt, the erase goes on, and at
// its end the sectors left as they were are named.
TEST_F(Erase, SectorsThatCouldNotBeWrittenAreReported) {
    auto d = medium(1000);
    d->bad = {300, 301};
    control->getOptionsController()->setSecAtOnce(128);
    control->getOptionsController()->setRetryCount(1);
    wipe().show();
    answers = {1};
    log.clear();
    wipe().WipeClick();
    ASSERT_EQ(alertTitles(),
              (QStringList{"Wipe Confirmaton", "Error writing to media", "Erase not complete"}));
    EXPECT_TRUE(alerts[1].message.startsWith("This can indicate a severe problem with the media"));
    EXPECT_EQ(alerts[2].message,
              "'CARD' was not erased completely.\n2 of 1000 sectors could not be written and "
              "still hold their old data (sectors 300-301).");
    // One line for the stretch of failed writes: runs from 256 on fail up to the run from 301.
    EXPECT_TRUE(log.contains(
        "Error writing sectors: 256-428, failed tries: 48, sectors left as they were: 2"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.indexOf("Wiping done") < log.size());
    for (std::uint64_t s = 0; s < 1000; ++s) {
        const bool zero = d->data[s * 512] == 0 && d->data[s * 512 + 511] == 0;
        EXPECT_EQ(zero, s != 300 && s != 301) << s;
    }
}

TEST_F(Erase, AFailedFlushIsReported) {
    auto d = medium(100);
    d->failFlush = true;
    wipe().show();
    answers = {1};
    log.clear();
    wipe().WipeClick();
    EXPECT_TRUE(d->allZero());
    ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Erase not complete"}));
    EXPECT_EQ(alerts[1].message,
              "'CARD' was not erased completely.\nThe zeros written could not be confirmed on "
              "the media: cannot flush /nonexistent/CARD: it is not open.");
    // The flush comes before the device is closed and the erase is logged as done.
    EXPECT_EQ(d->events, (std::vector<std::string>{"flush", "close"}));
    const int done = log.indexOf("Wiping done");
    ASSERT_GE(done, 1);
    EXPECT_EQ(log.value(done - 1),
              "Error flushing device: cannot flush /nonexistent/CARD: it is not open");
}

TEST_F(Erase, ADeviceThatCannotBeOpenedIsReported) {
    auto d = medium(100);
    d->failOpen = true;
    wipe().show();
    answers = {1};
    log.clear();
    wipe().WipeClick();
    EXPECT_TRUE(d->writes.empty());
    ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Error writing to media"}));
    EXPECT_TRUE(alerts[1].message.endsWith(
        "\n\ncannot open /nonexistent/CARD for writing: No such file or directory"))
        << alerts[1].message.toStdString();
    EXPECT_TRUE(log.contains("Error opening device: 2"));
    EXPECT_FALSE(log.contains("Starting wiping..."));
    EXPECT_FALSE(wipe().isWiping());
    EXPECT_TRUE(wipe().window()->wipeButton->isEnabled());
}

TEST_F(Erase, AlertsSpeakGerman) {
    useGerman();
    auto d = medium(100);
    d->bad = {7};
    control->getOptionsController()->setRetryCount(0);
    wipe().show();
    answers = {1};
    wipe().WipeClick();
    ASSERT_EQ(alertTitles(),
              (QStringList{"Löschen bestätigen", "Fehler beim Schreiben auf das Medium",
                           "Löschen unvollständig"}));
    EXPECT_EQ(alerts[0].message,
              "Möchten Sie 'CARD' löschen? (WARNUNG! Dabei werden alle Daten vernichtet)");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Nein", "Ja"}));
    EXPECT_EQ(alerts[2].message,
              "'CARD' wurde nicht vollständig gelöscht.\n8 von 100 Sektoren konnten nicht "
              "beschrieben werden und enthalten noch ihre alten Daten (Sektoren 0-7).");
}

// A device that cannot be opened or flushed is named in the program's language, down to the
// system's words for the error.
TEST_F(Erase, OpenAndFlushFailuresSpeakGerman) {
    useGerman();
    const struct {
        bool failOpen;
        const char* title;
        const char* ends;
    } cases[] = {
        {true, "Fehler beim Schreiben auf das Medium",
         "\n\n/nonexistent/CARD kann nicht zum Schreiben geöffnet werden: Datei oder Verzeichnis "
         "nicht gefunden"},
        {false, "Löschen unvollständig",
         "'CARD' wurde nicht vollständig gelöscht.\nDie geschriebenen Nullen konnten auf dem "
         "Medium nicht bestätigt werden: /nonexistent/CARD kann nicht synchronisiert werden: es "
         "ist nicht geöffnet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto d = medium(100);
        d->failOpen = c.failOpen;
        d->failFlush = !c.failOpen;
        wipe().show();
        alerts.clear();
        answers = {1};
        wipe().WipeClick();
        ASSERT_EQ(alertTitles(), (QStringList{"Löschen bestätigen", QString::fromUtf8(c.title)}));
        EXPECT_TRUE(alerts[1].message.endsWith(QString::fromUtf8(c.ends)))
            << alerts[1].message.toStdString();
    }
}

// The refusal names the medium and every one of its users in the program's language; the
// English words are the platform's own.
TEST_F(Erase, RefusalNamesEveryUserInTheProgramsLanguage) {
    using platform::MediumUser;
    const auto process = [](const char* name, pid_t pid) {
        MediumUser u;
        u.process.name = name;
        u.process.pid = pid;
        return u;
    };
    const auto other = [](MediumUser::Kind kind, const char* source, const char* at = "") {
        MediumUser u;
        u.kind = kind;
        u.source = source;
        u.mountPoint = at;
        return u;
    };
    const struct {
        std::vector<MediumUser> users;
        const char* german;
    } cases[] = {
        {{process("fusefat", 6160)}, "/dev/loop4 wird benutzt von fusefat (Prozess 6160)"},
        {{process("fusefat", 6160), process("sleep", 7),
          other(MediumUser::Kind::Holder, "/dev/dm-0"),
          other(MediumUser::Kind::Mount, "/dev/loop4p1", "/media/card")},
         "/dev/loop4 wird benutzt von fusefat (Prozess 6160), sleep (Prozess 7), /dev/dm-0; "
         "/dev/loop4p1 ist eingehängt in /media/card"},
        {{other(MediumUser::Kind::Mount, "card.img", "/media/a"),
          other(MediumUser::Kind::Mount, "/home/u/card.img", "/media/b")},
         "/dev/loop4 wird benutzt: ein Dateisystem darauf ist eingehängt in /media/a; "
         "/home/u/card.img ist eingehängt in /media/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german);
        mac::EraseRefusal refusal;
        refusal.node = "/dev/loop4";
        refusal.users = c.users;
        Lang::sharedInstance().setTable({});
        EXPECT_EQ(mac::eraseRefusalText(refusal).toStdString(),
                  platform::describeUsers(refusal.node, c.users));
        useGerman();
        EXPECT_EQ(mac::eraseRefusalText(refusal), QString::fromUtf8(c.german));
    }
    mac::EraseRefusal notListed;
    notListed.notListed = "/dev/sdx";
    EXPECT_EQ(mac::eraseRefusalText(notListed),
              QString::fromUtf8("/dev/sdx wurde von der Geräteliste nicht gefunden"));
    EXPECT_EQ(mac::eraseRefusalText({}), "");
}

// The platform's other refusals (gone, no medium, the start-up disk, mounted or held for
// writing) in the program's language, from its reason and facts; the English words are the
// platform's own, which the other programs show.
TEST_F(Erase, EveryOtherRefusalComesInTheProgramsLanguage) {
    using Reason = platform::AccessRefusal::Reason;
    const auto refusal = [](Reason reason, const char* node, const char* other = "",
                            const char* at = "") {
        platform::AccessRefusal r;
        r.reason = reason;
        r.major = 8;
        r.minor = 96;
        r.node = node;
        (reason == Reason::Held ? r.holder : r.mountedNode) = other;
        r.mountPoint = at;
        return r;
    };
    const struct {
        platform::AccessRefusal access;
        const char* english;
        const char* german;
    } cases[] = {
        {refusal(Reason::NotPresent, ""), "no block device 8:96 is present",
         "es gibt kein Blockgerät 8:96"},
        {refusal(Reason::NotAMedium, "/dev/sdd"),
         "/dev/sdd is not a storage medium this program opens",
         "/dev/sdd ist kein Speichermedium, das dieses Programm öffnet"},
        {refusal(Reason::OnStartupDisk, "/dev/sda2"), "/dev/sda2 is on the start-up disk",
         "/dev/sda2 liegt auf dem Startlaufwerk"},
        {refusal(Reason::Mounted, "/dev/sdc", "/dev/sdc1", "/media/card"),
         "/dev/sdc is in use: /dev/sdc1 is mounted on /media/card",
         "/dev/sdc wird benutzt: /dev/sdc1 ist eingehängt in /media/card"},
        {refusal(Reason::Held, "/dev/sde1", "/dev/dm-2"), "/dev/sde1 is in use by /dev/dm-2",
         "/dev/sde1 wird benutzt von /dev/dm-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        mac::EraseRefusal refused;
        refused.access = c.access;
        EXPECT_TRUE(refused.refused());
        EXPECT_EQ(platform::describeRefusal(c.access), c.english);
        Lang::sharedInstance().setTable({});
        EXPECT_EQ(mac::eraseRefusalText(refused).toStdString(), c.english);
        useGerman();
        EXPECT_EQ(mac::eraseRefusalText(refused), QString::fromUtf8(c.german));
    }
}

}  // namespace

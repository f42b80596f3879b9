#include "recovery/app/mainform.h"

#include "platform/OsVersion.h"
#include "recovery/app/version.h"
#include "recovery/engine/DebugBox.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <cstdio>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle("Tembrix");
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    LogSystemInfo();
    DeviceList = std::make_unique<TDeviceList>();
    DeviceList->detect();
    // Until the device page lists them, the devices found are shown on standard error.
    for (int i = 0; i < DeviceList->count(); ++i)
        std::fprintf(stderr, "%s\n", qUtf8Printable(DeviceList->getDevice(i)->name));
}

void TMainForm::LogSystemInfo() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    DebugLog(QString(69, '-'));
    DebugLog(QStringLiteral("application started (%1 %2), OEM product: %3")
                 .arg(locale.toString(now.date(), QLocale::ShortFormat),
                      locale.toString(now.time(), QLocale::LongFormat), windowTitle()));
    DebugLog(QStringLiteral("File version %1").arg(VersionFull));

    const platform::OsVersionInfo& os = platform::osVersion();
    static const char* const kModes[] = {"Win32s on Windows 3.1", "Win32", "Windows NT"};
    if (os.platformId < std::size(kModes))
        DebugLog(QStringLiteral("Windows mode: %1").arg(QLatin1String(kModes[os.platformId])));
    DebugLog(QStringLiteral("Windows version: %1.%2 (Build %3)")
                 .arg(os.majorVersion)
                 .arg(os.minorVersion)
                 .arg(os.buildNumber & 0xFFFFu));

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        DebugLog(QStringLiteral("Screen resolution: %1 x %2")
                     .arg(screen->size().width())
                     .arg(screen->size().height()));
}

#include "recovery/app/version.h"

#include "platform/base/FileVersionInfo.h"

#include <QFile>
#include <memory>

QString VersionFull;
QString VersionShort;
QString RegistryKeyPath;

namespace {
std::unique_ptr<TFileVersion> programVersion;
}

bool TFileVersion::ReadFromFile(const QString& fileName) {
    const auto info = platform::readFileVersion(QFile::encodeName(fileName).toStdString());
    if (!info) {
        Major = Minor = Release = Build = 0;
        text.clear();
        return false;
    }
    Major = info->fileVersionMS >> 16;
    Minor = info->fileVersionMS & 0xFFFFu;
    Release = info->fileVersionLS >> 16;
    Build = info->fileVersionLS & 0xFFFFu;
    text = QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
    return true;
}

void VersionInitialize(const QString& programFile) {
    programVersion = std::make_unique<TFileVersion>();
    programVersion->ReadFromFile(programFile);
    VersionFull = programVersion->text;
    VersionShort = QStringLiteral("%1.%2").arg(programVersion->Major).arg(programVersion->Minor);
    RegistryKeyPath = QStringLiteral("\\SOFTWARE\\Pellmark\\Tembrix\\") + VersionFull;
}

void VersionFinalize() {
    programVersion.reset();
    VersionFull.clear();
    VersionShort.clear();
    RegistryKeyPath.clear();
}

#pragma once
// The program's version: read once from the program file's own version block, and the texts
// built from it that every other unit reads.

#include <QString>
#include <cstdint>

class TFileVersion {
public:
    // Reads the version block of the file. False, with all numbers 0 and an empty text, when
    // the file has none.
    bool ReadFromFile(const QString& fileName);

    QString text;  // "Major.Minor.Release.Build"
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Release = 0;
    std::uint32_t Build = 0;
};

// Set by VersionInitialize, read-only afterwards.
extern QString VersionFull;      // e.g. "3.3.0.3"; empty when the program has no version block
extern QString VersionShort;     // "Major.Minor"
extern QString RegistryKeyPath;  // "\SOFTWARE\Pellmark\Tembrix\" + VersionFull

// Reads the program's own file and sets the three texts; VersionFinalize clears them.
void VersionInitialize(const QString& programFile);
void VersionFinalize();

/*
 * Files the frame's bar records in the profile, reads them back and checks stored ones before the
 * frame applies them. Saving writes the count, then five keys per record. Loading returns records
 * only for a count from 1 to kMaxBarRecords. Verifying rejects unknown bar ids and dock ids
 * outside the four dock bars.
 */
#include "wiper/app/frame/BarState.h"

#include "platform/desktop/Profile.h"

namespace {

// The first and last dock bar ids; the left and right ones lie between them, so the range covers
// all four.
constexpr int kDockTop = 59419;
constexpr int kDockBottom = 59422;

QString summarySection(const QString& name) {
    return name + QStringLiteral("-Summary");
}

QString barSection(const QString& name, int index) {
    // For example, "LeftBarState" and index 2 give "LeftBarState-Bar2".
    return QStringLiteral("%1-Bar%2").arg(name).arg(index);
}

int storedCount(platform::Profile& profile, const QString& name) {
    return profile.GetProfileInt(summarySection(name), QStringLiteral("Bars"), 0);
}

BarRecord loadRecord(platform::Profile& profile, const QString& section) {
    BarRecord record;
    record.id = profile.GetProfileInt(section, QStringLiteral("BarID"), 0);
    // Missing keys read as a visible bar with id 0, dock 0 (floating) and position 0,0.
    record.visible = profile.GetProfileInt(section, QStringLiteral("Visible"), 1) != 0;
    record.docking = profile.GetProfileInt(section, QStringLiteral("Docking"), 0);
    record.floatPos = QPoint(profile.GetProfileInt(section, QStringLiteral("FloatX"), 0),
                             profile.GetProfileInt(section, QStringLiteral("FloatY"), 0));
    return record;
}

}  // namespace

bool SaveBarRecords(platform::Profile& profile, const QString& name,
                    const std::vector<BarRecord>& records) {
    // Every write is attempted even after one fails: written turns false at the first failure and
    // stays false. A shorter save leaves higher-numbered sections behind, but the new count hides
    // them.
    bool written = profile.WriteProfileInt(summarySection(name), QStringLiteral("Bars"),
                                           static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const BarRecord& record = records[i];
        const QString section = barSection(name, static_cast<int>(i));
        written = profile.WriteProfileInt(section, QStringLiteral("BarID"), record.id) && written;
        written =
            profile.WriteProfileInt(section, QStringLiteral("Visible"), record.visible ? 1 : 0) &&
            written;
        written =
            profile.WriteProfileInt(section, QStringLiteral("Docking"), record.docking) && written;
        written = profile.WriteProfileInt(section, QStringLiteral("FloatX"), record.floatPos.x()) &&
                  written;
        written = profile.WriteProfileInt(section, QStringLiteral("FloatY"), record.floatPos.y()) &&
                  written;
    }
    return written;
}

std::vector<BarRecord> LoadBarRecords(platform::Profile& profile, const QString& name) {
    std::vector<BarRecord> records;
    const int count = storedCount(profile, name);
    // A count of zero or less, or one above kMaxBarRecords (a damaged profile), gives no records.
    if (count <= 0 || count > kMaxBarRecords)
        return records;
    for (int i = 0; i < count; ++i)
        records.push_back(loadRecord(profile, barSection(name, i)));
    return records;
}

bool VerifyBarState(platform::Profile& profile, const QString& name, const std::set<int>& barIds) {
    const int count = storedCount(profile, name);
    // Zero passes. A negative or too-large count fails here, because LoadBarRecords would return
    // nothing for it and the loop alone would then return true.
    if (count < 0 || count > kMaxBarRecords)
        return false;
    for (const BarRecord& record : LoadBarRecords(profile, name)) {
        // Only the low 16 bits name the bar: 0x1E003 is checked as 0xE003.
        if (barIds.count(record.id & 0xFFFF) == 0)
            return false;
        // Zero means floating; any other value must be a dock bar id from 59419 to 59422.
        if (record.docking != 0 && (record.docking < kDockTop || record.docking > kDockBottom))
            return false;
    }
    return true;
}

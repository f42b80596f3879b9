#pragma once
// An overwrite method: display name and description from the string table, security level,
// nominal pass count and relative time factor; Wipe overwrites an open file with the method's
// passes. The write time behind every time estimate is shared by all methods.
//
// Method objects are read by the GUI thread and used by one wipe at a time.

#include <QString>
#include <atomic>
#include <cstdint>

#include "wiper/engine/passes/PassContext.h"
#include "wiper/engine/passes/PassResult.h"
#include "wiper/engine/passes/WipeFile.h"

class PassSequence;

enum SecurityLevel : std::int32_t { Low = 0, Medium = 1, High = 2 };

class CWipeMethod {
public:
    virtual ~CWipeMethod() = default;
    CWipeMethod(const CWipeMethod&) = delete;
    CWipeMethod& operator=(const CWipeMethod&) = delete;

    QString GetName() const { return m_strName; }
    // Loaded at every call from the resources in force.
    QString GetDescription() const;
    QString GetLevelText() const;
    int GetLevel() const { return m_nLevel; }
    int GetPasses() const { return m_nPasses; }
    // The passes a wipe with this method writes now, each over the whole size: the nominal
    // count, or the count chosen for Random Write. The progress range counts these.
    int GetRunPasses() const { return ShownPassTotal(); }
    int GetTimeFactor() const { return m_nTimeFactor; }
    // Milliseconds the whole method needs per megabyte: time factor x write time / 3.
    std::uint64_t GetEstimatedTime() const;

    static void SetWriteTime(std::uint64_t milliseconds) { s_nWriteTime.store(milliseconds); }
    static std::uint64_t GetWriteTime() { return s_nWriteTime.load(); }

    // Overwrites size bytes of the file from its current position (the start of the data) with
    // the method's passes, then leaves the position at the end of what the last pass wrote. The
    // label is the file or stream path (file mode) or the path of a file on the drive being
    // wiped (drive mode, where only its first character, the drive letter, is shown). Done only
    // when every pass was written and flushed.
    PassResult Wipe(WipeFile& file, std::uint64_t size, const QString& label,
                    const PassContext& context);

protected:
    CWipeMethod(int nameId, int descriptionId, int passes, SecurityLevel level, int timeFactor);

    // The method's passes; false ends the sequence (the sequence's result tells why).
    virtual bool WritePasses(PassSequence& passes) = 0;
    // The total the pass line shows.
    virtual int ShownPassTotal() const { return m_nPasses; }

private:
    std::int32_t m_nTimeFactor;
    std::int32_t m_nLevel;
    int m_nDescriptionId;
    std::int32_t m_nPasses;
    QString m_strName;

    // Milliseconds needed to write 1 MB; 1 until set.
    static std::atomic<std::uint64_t> s_nWriteTime;
};

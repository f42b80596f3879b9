/*
 * Holds what every method shares and runs one wipe: Wipe takes the pass slot, builds a
 * PassSequence over the file, lets the subclass's WritePasses fill it, then returns the sequence's
 * result. Every estimate scales the one shared write time.
 */
#include "wiper/engine/methods/CWipeMethod.h"

#include "wiper/engine/passes/PassLease.h"
#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

// Until set, a method with time factor 1 estimates 1 × 1 / 3 = 0 ms.
std::atomic<std::uint64_t> CWipeMethod::s_nWriteTime{1};

CWipeMethod::CWipeMethod(int nameId, int descriptionId, int passes, SecurityLevel level,
                         int timeFactor)
    : m_nTimeFactor(timeFactor),
      m_nLevel(level),
      m_nDescriptionId(descriptionId),
      m_nPasses(passes),
      m_strName(skarvel::LoadResString(nameId)) {}

QString CWipeMethod::GetDescription() const {
    return skarvel::LoadResString(m_nDescriptionId);
}

QString CWipeMethod::GetLevelText() const {
    switch (m_nLevel) {
        case Low:
            return skarvel::LoadResString(skarvel::res::IDS_LEVEL_LOW);
        case Medium:
            return skarvel::LoadResString(skarvel::res::IDS_LEVEL_MEDIUM);
        case High:
            return skarvel::LoadResString(skarvel::res::IDS_LEVEL_HIGH);
        // A level outside Low, Medium and High gives empty text.
        default:
            return QString();
    }
}

std::uint64_t CWipeMethod::GetEstimatedTime() const {
    // Multiplies before dividing: factor 38 and 30 ms give 1140 / 3 = 380 ms per MB.
    return static_cast<std::uint64_t>(m_nTimeFactor) * s_nWriteTime.load() / 3;
}

PassResult CWipeMethod::Wipe(WipeFile& file, std::uint64_t size, const QString& label,
                             const PassContext& context) {
    // The lease lives until Wipe returns; when it cannot be taken the wipe fails before anything
    // is written.
    PassLease lease;
    if (!lease.held())
        return PassResult::failed(
            skarvel::FormatResString(skarvel::res::IDS_PASS_SLOT_TAKEN, {label}));
    PassSequence passes(lease, file, size, label, context, ShownPassTotal());
    // The returned flag is not needed: the sequence's result tells how it ended.
    WritePasses(passes);
    PassResult result = passes.result();
    // Only failures get the label in front, as "label: error".
    if (result.status == PassStatus::Failed)
        result.error = QStringLiteral("%1: %2").arg(label, result.error);
    return result;
}

/*
 * Scrub opens the volume through the opener and RunPass takes the volume's sizes from the boot
 * sector, checks record 0 and builds a table that maps clusters inside the MFT (VCNs) to clusters
 * on the volume (LCNs). Decoding the $DATA runs of record 0, and of any extension records its
 * attribute list names, fills that table. ScanRecords then reads the MFT a group of records at a
 * time through that table, resets the chosen free records in the buffer and writes each one back
 * to its own place, flushing once per group. Whatever the pass did, the volume check runs next and
 * the volume is closed last. Every step reports its failure through Show and returns false, which
 * ends the chain.
 */
#include "wiper/engine/ntfs/CMftScrubber.h"

#include <algorithm>
#include <utility>

#include "platform/base/AlignedBuffer.h"
#include "platform/base/ByteOrder.h"
#include "wiper/engine/WipeMessage.h"
#include "wiper/engine/files/TempName.h"
#include "wiper/engine/ntfs/MftRecord.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// The boot sector is read from byte 0 and handed to NtfsVolumeDataOf for the volume's sizes and
// the MFT's first cluster.
constexpr std::size_t kBootSectorBytes = 512;
// Attribute-list entry: type, entry length, name length, name offset, starting VCN, record.
constexpr std::size_t kListEntryMinBytes = 0x1A;

// The signed little-endian value of n bytes (n from 1 to 8), sign-extended from its top bit.
std::int64_t signedValue(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    // Walking from the last byte down shifts the most significant byte in first: {0x34, 0x12}
    // gives 0x1234.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    // With fewer than 8 bytes and the top bit set, the bits above are filled with ones: {0xFF}
    // gives -1, {0x00, 0x80} gives -32768. Eight bytes already fill the value, and shifting by 64
    // is not allowed. The callers never pass an empty span.
    if (bytes.size() < 8 && (bytes.back() & 0x80) != 0)
        value |= ~std::uint64_t{0} << (8 * bytes.size());
    return static_cast<std::int64_t>(value);
}

// This is the same little-endian assembly without sign extension, used for run lengths. Callers
// pass 1 to 8 bytes.
std::uint64_t unsignedValue(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

// The record number is formatted by the resource string, and every message that names a record
// uses it.
QString recordText(std::uint64_t number) {
    return skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD, {number});
}

}  // namespace

CMftScrubber::CMftScrubber() : m_opener(OpenLockedVolume) {}

// An empty opener makes every Scrub fail at the open step.
CMftScrubber::CMftScrubber(MftVolumeOpener opener) : m_opener(std::move(opener)) {}

void CMftScrubber::Show(const QString& text, const QString& detail) const {
    // The detail goes on a second line only when there is one.
    const QString told = detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
    if (m_problemSink)
        m_problemSink(told);
    else
        ShowWipeMessage(told, platform::PromptIcon::None);
}

void CMftScrubber::ShowDamaged(std::uint64_t number, const QString& reason) const {
    Show(skarvel::LoadResString(skarvel::res::IDS_MFT_UNSAFE),
         skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON_WHY,
                                  {recordText(number), m_folder, reason}));
}

// Every per-pass member is reset first, so a second pass on the same object starts with an empty
// run table, a zero count and no valid length from the last volume.
bool CMftScrubber::Scrub(const QString& folder, bool wipeAll) {
    m_bWipeAll = wipeAll;
    m_folder = folder;
    m_nRecordsReset = 0;
    m_runs.clear();
    m_totalClusters = 0;
    m_mftValidDataLength.reset();

    QString error;
    m_volume = m_opener ? m_opener(folder, error) : nullptr;
    if (!m_volume) {
        Show(QStringLiteral("Failed to open volume for volume data"), error);
        return false;
    }
    // A failed pass does not skip the volume check or the close that follow; its result is only
    // kept for the return value.
    bool done = RunPass();
    // The check runs on the still-held volume. Its failure is shown but does not change the
    // result.
    if (m_volumeCheck) {
        QString checkError;
        if (!m_volume->RunWhileHeld(m_volumeCheck, checkError))
            Show(skarvel::LoadResString(skarvel::res::IDS_MFT_CHECK_NOT_RUN), checkError);
    }
    // The volume goes back to its user (mounted again) whatever the pass did.
    QString closeError;
    // A volume that cannot be given back turns even a successful pass into false.
    if (!m_volume->Close(closeError)) {
        Show(skarvel::LoadResString(skarvel::res::IDS_MFT_NOT_GIVEN_BACK), closeError);
        done = false;
    }
    m_volume.reset();
    return done;
}

bool CMftScrubber::RunPass() {
    QString error;
    // The run table does not exist yet, so this read and the one of record 0 below use volume
    // offsets directly.
    std::vector<std::uint8_t> boot(kBootSectorBytes);
    std::optional<NtfsVolumeData> data;
    // NtfsVolumeDataOf is only asked when the read worked. Either failure leaves data empty with
    // error saying why.
    if (m_volume->Read(0, boot, error))
        data = NtfsVolumeDataOf(boot, error);
    if (!data) {
        Show(QStringLiteral("Control function failed for volume data"), m_folder + ": " + error);
        return false;
    }
    m_data = *data;

    // Record 0 is the first record of the MFT, so it lies at the MFT's first cluster. For example,
    // LCN 786432 with 4096-byte clusters gives byte 3221225472.
    std::vector<std::uint8_t> record0(m_data.bytesPerRecord);
    if (!m_volume->Read(m_data.mftStartLcn * m_data.bytesPerCluster, record0, error)) {
        Show(QStringLiteral("Unable to Open volume for MFT manipulation"), error);
        return false;
    }
    if (!mft::HasFileSignature(record0)) {
        Show(QStringLiteral("Unknown signature in MFT entry"),
             skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON, {recordText(0), m_folder}));
        return false;
    }
    // A torn record 0 would place the MFT wrongly: nothing is written then.
    if (!mft::ApplyFixups(record0, error)) {
        Show(QStringLiteral("MFT: Wrong FIXUP sequence number"),
             skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON_WHY,
                                      {recordText(0), m_folder, error}));
        return false;
    }
    if (!BuildRunTable(record0))
        return false;

    // Only the extent that starts at VCN 0 carries the valid length, so its absence means the
    // first extent was never found.
    if (!m_mftValidDataLength) {
        ShowDamaged(0, skarvel::LoadResString(skarvel::res::IDS_MFT_NO_FIRST_EXTENT));
        return false;
    }
    // Integer division drops a partial cluster: 262144 valid bytes in 4096-byte clusters is 64
    // clusters, which must not exceed the clusters the runs map.
    const std::uint64_t validClusters = *m_mftValidDataLength / m_data.bytesPerCluster;
    if (validClusters > m_totalClusters) {
        Show(QStringLiteral("VCN mismatch for MFT length"),
             skarvel::FormatResString(skarvel::res::IDS_MFT_LENGTH_MISMATCH,
                                      {m_folder, *m_mftValidDataLength, m_totalClusters}));
        return false;
    }
    return ScanRecords();
}

// With no attribute list, record 0's own $DATA runs are taken. Otherwise each $DATA extent the
// list names is taken in list order. An extension record is read through the runs mapped so far,
// so it must lie in clusters that earlier extents already cover.
bool CMftScrubber::BuildRunTable(std::span<const std::uint8_t> record0) {
    QString error;
    const auto attributes = mft::Attributes(record0, error);
    if (!attributes) {
        ShowDamaged(0, error);
        return false;
    }
    // The $DATA extents an attribute list names: record number and starting VCN, in list order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
    const platform::LeReader r(record0);
    for (const mft::Attribute& attribute : *attributes) {
        if (attribute.type != mft::kAttributeList)
            continue;
        // A resident list is read from record 0 itself; a non-resident one would need clusters
        // that are not mapped yet, so the pass stops.
        if (attribute.nonResident) {
            ShowDamaged(0, skarvel::LoadResString(skarvel::res::IDS_MFT_LIST_NOT_RESIDENT));
            return false;
        }
        const std::size_t end = attribute.offset + attribute.length;
        // The word at offset 20 of a resident attribute header is where its value starts.
        std::size_t at = attribute.offset + r.u16(attribute.offset + 20).value_or(0);
        while (at < end) {
            const auto type = r.u32(at);
            const auto length = r.u16(at + 4);
            // The minimum length also keeps a zero-length entry from looping forever, and the
            // upper bound keeps an entry inside its attribute.
            if (!type || !length || *length < kListEntryMinBytes || *length > end - at) {
                ShowDamaged(0, skarvel::FormatResString(skarvel::res::IDS_MFT_LIST_CUT,
                                                        {std::uint64_t{at}}));
                return false;
            }
            if (*type == mft::kData) {
                if (extents.size() == kMaxDataExtents) {
                    Show(QStringLiteral("Too many MFT extension..."), m_folder);
                    return false;
                }
                // The entry holds the starting VCN at +8 and the file reference at +16. The low 48
                // bits of the file reference are the record number, and the top 16 bits are the
                // sequence number.
                extents.emplace_back(*r.u64(at + 16) & 0xFFFFFFFFFFFFull, *r.u64(at + 8));
            }
            at += *length;
        }
    }

    // nullopt makes ParseDataRuns take every $DATA attribute of record 0.
    if (extents.empty())
        return ParseDataRuns(record0, 0, std::nullopt);
    std::vector<std::uint8_t> extension(m_data.bytesPerRecord);
    for (const auto& [number, vcn] : extents) {
        if (number == 0) {
            if (!ParseDataRuns(record0, 0, vcn))
                return false;
            continue;
        }
        if (!ReadRecord(number, extension, error) || !mft::HasFileSignature(extension) ||
            !mft::ApplyFixups(extension, error)) {
            if (error.isEmpty())
                error = skarvel::LoadResString(skarvel::res::IDS_MFT_NOT_FILE);
            Show(QStringLiteral("Read failed for MFT ext $DATA"),
                 skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON_WHY,
                                          {recordText(number), m_folder, error}));
            return false;
        }
        if (!ParseDataRuns(extension, number, vcn))
            return false;
    }
    return true;
}

bool CMftScrubber::ParseDataRuns(std::span<const std::uint8_t> record, std::uint64_t number,
                                 std::optional<std::uint64_t> onlyVcn) {
    QString error;
    const auto attributes = mft::Attributes(record, error);
    if (!attributes) {
        ShowDamaged(number, error);
        return false;
    }
    const platform::LeReader r(record);
    bool found = false;
    // The overflow is told once per record, however many runs are dropped.
    bool overflowShown = false;
    for (const mft::Attribute& attribute : *attributes) {
        if (attribute.type != mft::kData)
            continue;
        if (!attribute.nonResident) {
            Show(QStringLiteral("Resident $Data attribute in MFT!!"),
                 skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON,
                                          {recordText(number), m_folder}));
            return false;
        }
        const auto firstVcn = r.u64(attribute.offset + 16);
        const auto pairsOffset = r.u16(attribute.offset + 32);
        // In a non-resident attribute header, +16 is the first VCN, +32 the offset of the mapping
        // pairs and +56 the valid data length. The 64-byte minimum makes sure that header is
        // present.
        const auto validLength = r.u64(attribute.offset + 56);
        if (!firstVcn || !pairsOffset || !validLength || attribute.length < 64) {
            ShowDamaged(number, skarvel::LoadResString(skarvel::res::IDS_MFT_DATA_CUT));
            return false;
        }
        if (onlyVcn && *firstVcn != *onlyVcn)
            continue;
        found = true;
        // Extents follow each other without gap or overlap.
        if (*firstVcn != m_totalClusters) {
            Show(QStringLiteral("VCN mismatch for MFT length"),
                 skarvel::FormatResString(
                     skarvel::res::IDS_MFT_EXTENT_VCN,
                     {recordText(number), m_folder, *firstVcn, m_totalClusters}));
            return false;
        }
        if (*firstVcn == 0)
            m_mftValidDataLength = *validLength;

        const std::size_t end = attribute.offset + attribute.length;
        std::size_t at = attribute.offset + *pairsOffset;
        // The first delta is taken from zero, and each later delta is relative to the previous
        // run's LCN.
        std::uint64_t lcn = 0;
        while (at < end && record[at] != 0) {
            // The low nibble is the size of the length field and the high nibble the size of the
            // delta field. Header 0x31 followed by 40 00 00 0C gives length 0x40 = 64 clusters and
            // delta 0x0C0000 = 786432.
            const std::size_t lengthBytes = record[at] & 0x0F;
            const std::size_t deltaBytes = record[at] >> 4;
            if (lengthBytes == 0 || lengthBytes > 8 || deltaBytes > 8 ||
                1 + lengthBytes + deltaBytes > end - at) {
                ShowDamaged(number, skarvel::FormatResString(skarvel::res::IDS_MFT_RUNS_DAMAGED,
                                                             {std::uint64_t{at}}));
                return false;
            }
            // The MFT has no holes: a run without a place on the volume is damage.
            if (deltaBytes == 0) {
                ShowDamaged(number, skarvel::LoadResString(skarvel::res::IDS_MFT_RUN_SPARSE));
                return false;
            }
            const std::uint64_t length = unsignedValue(record.subspan(at + 1, lengthBytes));
            const std::int64_t delta =
                signedValue(record.subspan(at + 1 + lengthBytes, deltaBytes));
            // A negative delta wraps through unsigned addition, which moves the LCN back by its
            // size.
            lcn += static_cast<std::uint64_t>(delta);
            // LCN 0 holds the boot sector. Comparing the length with totalClusters - lcn, instead
            // of adding, cannot overflow.
            if (lcn == 0 || lcn >= m_data.totalClusters || length > m_data.totalClusters - lcn) {
                ShowDamaged(number, skarvel::LoadResString(skarvel::res::IDS_MFT_RUN_OUTSIDE));
                return false;
            }
            // The position advances before the table-full check, so the runs after the limit are
            // still decoded and checked, only not stored.
            at += 1 + lengthBytes + deltaBytes;
            if (m_runs.size() == kMaxRuns) {
                if (!overflowShown)
                    Show(QStringLiteral("Crossed LCN internal limit for MFT"), m_folder);
                overflowShown = true;
                continue;
            }
            // The VCN of each run is the clusters mapped before it, so the table stays sorted by
            // VCN, which VcnToLcn's binary search needs.
            m_runs.push_back({lcn, m_totalClusters, length});
            m_totalClusters += length;
        }
    }
    if (onlyVcn && !found) {
        ShowDamaged(number,
                    skarvel::FormatResString(skarvel::res::IDS_MFT_NO_EXTENT_AT, {*onlyVcn}));
        return false;
    }
    return true;
}

// upper_bound finds the first run that starts after vcn, and the run before it is the only
// candidate. With runs {LCN 786432, VCN 0, 64} and {LCN 900000, VCN 64, 32}, VCN 70 maps to LCN
// 900006 with 26 clusters left.
std::optional<CMftScrubber::Mapped> CMftScrubber::VcnToLcn(std::uint64_t vcn) const {
    const auto after =
        std::upper_bound(m_runs.begin(), m_runs.end(), vcn,
                         [](std::uint64_t v, const Run& run) { return v < run.vcn; });
    if (after == m_runs.begin())
        return std::nullopt;
    const Run& run = *std::prev(after);
    // The VCN lies past the end of the candidate run, beyond the last mapped cluster.
    if (vcn - run.vcn >= run.length)
        return std::nullopt;
    return Mapped{run.lcn + (vcn - run.vcn), run.length - (vcn - run.vcn)};
}

// The transfer is split wherever a run ends, so each volume read or write covers contiguous
// clusters. For example, a 1024-byte record starting 3584 bytes into a run's last 4096-byte
// cluster takes 512 bytes there and the rest from the next VCN's run.
bool CMftScrubber::TransferMft(std::uint64_t position, std::span<std::uint8_t> bytes, bool write,
                               QString& error) {
    const std::uint64_t cluster = m_data.bytesPerCluster;
    while (!bytes.empty()) {
        const std::uint64_t vcn = position / cluster;
        const std::uint64_t inCluster = position % cluster;
        const auto mapped = VcnToLcn(vcn);
        if (!mapped || mapped->lcn == 0) {
            error = skarvel::FormatResString(skarvel::res::IDS_MFT_VCN_UNMAPPED, {m_folder, vcn});
            return false;
        }
        // These are the bytes from the position to the end of the run.
        const std::uint64_t available = mapped->clustersLeft * cluster - inCluster;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), available));
        const std::uint64_t offset = mapped->lcn * cluster + inCluster;
        const bool done = write ? m_volume->Write(offset, bytes.first(count), error)
                                : m_volume->Read(offset, bytes.first(count), error);
        if (!done)
            return false;
        bytes = bytes.subspan(count);
        position += count;
    }
    return true;
}

bool CMftScrubber::ReadRecord(std::uint64_t number, std::span<std::uint8_t> record,
                              QString& error) {
    // This keeps number * bytesPerRecord from overflowing.
    if (number > UINT64_MAX / m_data.bytesPerRecord) {
        error = skarvel::LoadResString(skarvel::res::IDS_MFT_NO_SUCH_RECORD);
        return false;
    }
    return TransferMft(number * m_data.bytesPerRecord, record, false, error);
}

bool CMftScrubber::ScanRecords() {
    const std::uint64_t recordBytes = m_data.bytesPerRecord;
    // The records scanned are bounded by both the valid length and the mapped clusters: 262144
    // bytes of 1024-byte records gives 256 records.
    const std::uint64_t mftBytes =
        std::min(*m_mftValidDataLength, m_totalClusters * m_data.bytesPerCluster);
    const std::uint64_t totalRecords = mftBytes / recordBytes;
    // For example, 128 clusters of 4096 bytes hold 512 records of 1024 bytes. The group is at
    // least one record when a record is larger than the group.
    const std::uint64_t perGroup =
        std::max<std::uint64_t>(1, kGroupClusters * m_data.bytesPerCluster / recordBytes);
    // One buffer is allocated for the whole pass and reused for every group.
    platform::AlignedBuffer group(static_cast<std::size_t>(perGroup * recordBytes));
    if (!group.valid()) {
        Show(QStringLiteral("Unable to allocate memory for MFT manipulation"), m_folder);
        return false;
    }
    QString error;
    for (std::uint64_t first = kFirstFreeRecord; first < totalRecords;) {
        const std::uint64_t count = std::min(perGroup, totalRecords - first);
        const auto bytes = group.span().first(static_cast<std::size_t>(count * recordBytes));
        if (!TransferMft(first * recordBytes, bytes, false, error)) {
            Show(QStringLiteral("ReadNextMFTClusterGroup:ReadFile failed"), error);
            return false;
        }
        bool written = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t number = first + i;
            const auto record = bytes.subspan(static_cast<std::size_t>(i * recordBytes),
                                              static_cast<std::size_t>(recordBytes));
            // A missing signature on any record, in use or free, ends the pass: the rest of the
            // MFT is not read.
            if (!mft::HasFileSignature(record)) {
                Show(QStringLiteral("Unknown signature in MFT entry"),
                     skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON,
                                              {recordText(number), m_folder}));
                return false;
            }
            if (mft::IsInUse(record))
                continue;
            // A record that fails its fix-ups is not trusted and not written.
            if (!mft::ApplyFixups(record, error)) {
                Show(QStringLiteral("MFT: Wrong FIXUP sequence number"),
                     skarvel::FormatResString(skarvel::res::IDS_MFT_FIXUP_LEFT,
                                              {recordText(number), m_folder, error}));
                continue;
            }
            QString note;
            // A note about the name is shown, but the record is still judged by whatever name came
            // back.
            const QString name = mft::GetFileName(record, note);
            if (!note.isEmpty())
                Show(note, skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON,
                                                    {recordText(number), m_folder}));
            if (!m_bWipeAll && !IsTempName(name))
                continue;
            // The records this group already wrote are flushed before the pass stops, so they stay
            // reset.
            if (!mft::ResetFreeRecord(record, m_data.bytesPerRecord)) {
                if (written)
                    m_volume->Flush(error);
                Show(QStringLiteral("Invalid allocation size in MFT entry"),
                     skarvel::FormatResString(skarvel::res::IDS_MFT_RECORD_ON,
                                              {recordText(number), m_folder}));
                return false;
            }
            // This prepares the fix-ups for the write, the counterpart of ApplyFixups above, so
            // the written record passes the same check when read again.
            mft::ProtectFixups(record);
            if (!TransferMft(number * recordBytes, record, true, error)) {
                Show(skarvel::LoadResString(skarvel::res::IDS_MFT_WRITE_FAILED),
                     recordText(number) + ": " + error);
                return false;
            }
            ++m_nRecordsReset;
            written = true;
        }
        // The flush is done once per group, and only when something was written.
        if (written && !m_volume->Flush(error)) {
            Show(skarvel::LoadResString(skarvel::res::IDS_MFT_WRITE_FAILED), error);
            return false;
        }
        first += count;
    }
    return true;
}

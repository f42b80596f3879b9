#pragma once
// The free-MFT-record scrubber of an NTFS volume. After a wipe has deleted its files (or the
// free-space wipe its fill files), it reads the whole master file table (MFT) of the volume and
// resets the free records that belong to the wipe: in wipe-all mode every free record after the
// first 24, otherwise every free record whose file name is one of the wipe's temporary names
// (IsTempName). A reset record keeps its size and update-sequence count and loses everything
// else. The volume's sizes come from its boot sector, the MFT's place on the volume from the
// $DATA runs of the MFT's own record 0 (and the extension records its attribute list names).
//
// The volume is locked for the pass (unmounted, its source held exclusively), so nothing is
// written while it is mounted; the volume check set on it runs before the volume is mounted
// again. Every failure is told (to the problem sink, else in a message box, OK, no icon) with the
// reason and ends the pass, which then returns false; a free record whose fix-ups or name cannot be
// read is shown and left as it is. Records already reset stay reset.
//
// Threads: the worker of one wipe at a time.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wiper/engine/ntfs/MftScrubber.h"
#include "wiper/engine/ntfs/MftVolumeAccess.h"
#include "wiper/engine/ntfs/NtfsVolumeData.h"

class CMftScrubber : public MftScrubber {
public:
    // Works on the volume locked through platform::VolumeLock.
    CMftScrubber();
    // Works on the volume the opener gives (tests: an image file, memory).
    explicit CMftScrubber(MftVolumeOpener opener);

    // The pass over the volume that holds the folder; false when it failed.
    bool Scrub(const QString& folder, bool wipeAll) override;

    // Free records the last pass reset.
    std::uint64_t RecordsReset() const { return m_nRecordsReset; }

    // The runs of the MFT kept at most; the $DATA extents of an attribute list used at most.
    static constexpr std::size_t kMaxRuns = 2048;
    static constexpr std::size_t kMaxDataExtents = 511;
    // The MFT is read this many clusters at a time.
    static constexpr std::uint64_t kGroupClusters = 128;
    // Records 0 to 23 (the file system's own) are never reset.
    static constexpr std::uint64_t kFirstFreeRecord = 24;

    // Every free record, not only those with a temporary name; set by Scrub.
    bool m_bWipeAll = false;

private:
    // One run of the MFT's $DATA: first cluster on the volume, first cluster inside the MFT,
    // length in clusters.
    struct Run {
        std::uint64_t lcn;
        std::uint64_t vcn;
        std::uint64_t length;
    };
    struct Mapped {
        std::uint64_t lcn;
        std::uint64_t clustersLeft;
    };

    bool RunPass();
    bool BuildRunTable(std::span<const std::uint8_t> record0);
    // The runs of the $DATA attributes of the record (only the extent starting at onlyVcn when
    // given), appended to the table.
    bool ParseDataRuns(std::span<const std::uint8_t> record, std::uint64_t number,
                       std::optional<std::uint64_t> onlyVcn);
    std::optional<Mapped> VcnToLcn(std::uint64_t vcn) const;
    // Reads or writes bytes of the MFT from a byte position inside it, through the run table.
    bool TransferMft(std::uint64_t position, std::span<std::uint8_t> bytes, bool write,
                     QString& error);
    bool ReadRecord(std::uint64_t number, std::span<std::uint8_t> record, QString& error);
    bool ScanRecords();
    void Show(const QString& text, const QString& detail) const;
    void ShowDamaged(std::uint64_t number, const QString& reason) const;

    MftVolumeOpener m_opener;
    std::unique_ptr<MftVolumeAccess> m_volume;
    QString m_folder;
    NtfsVolumeData m_data;
    std::optional<std::uint64_t> m_mftValidDataLength;
    std::vector<Run> m_runs;
    std::uint64_t m_totalClusters = 0;
    std::uint64_t m_nRecordsReset = 0;
};

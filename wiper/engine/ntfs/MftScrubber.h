#pragma once
// The NTFS side of a file wipe's metadata clean-up: resets the free master-file-table records
// that still carry the temporary names the wipe gave its files. This base does nothing; the MFT
// scrubber overrides it.
//
// Threads: the file worker of one wipe at a time.

#include <QString>
#include <functional>

class MftScrubber {
public:
    virtual ~MftScrubber() = default;
    // The volume that holds the folder; wipeAll: every free record, not only the wipe's own.
    // False when the pass could not be done whole or the volume was not given back (the reason
    // was told); true when nothing was left undone.
    virtual bool Scrub(const QString& folder, bool wipeAll) {
        (void)folder;
        (void)wipeAll;
        return true;
    }
    // Where the pass tells the user what went wrong; empty: a message box of its own for each.
    void SetProblemSink(std::function<void(const QString&)> sink) {
        m_problemSink = std::move(sink);
    }
    // A check the pass runs on the volume's source once it is over, while the volume is still
    // held unmounted (a check skips a mounted volume); none: no check. This base runs none.
    void SetVolumeCheck(std::function<void(const QString& source)> check) {
        m_volumeCheck = std::move(check);
    }

protected:
    std::function<void(const QString& source)> m_volumeCheck;
    std::function<void(const QString&)> m_problemSink;
};

/*
 * Keeps the base scrubber's folders and removes them: RegisterFolder stores non-target folders in
 * order, Run removes each with rmdir, and MakeFatScrubber returns the directory-entry scrubber.
 */
#include "wiper/engine/fat/FatScrubber.h"

#include "wiper/engine/DefaultScrubbers.h"
#include "wiper/engine/WipeMessage.h"
#include "wiper/engine/fat/FatDirScrubber.h"

#include <QFile>

#include <unistd.h>

bool FatScrubber::RegisterFolder(const QString& folder, bool target) {
    // The target is not stored, so Run never removes it.
    if (!target)
        m_folders << folder;
    return true;
}

void FatScrubber::TellProblem(const QString& text) const {
    if (m_problemSink)
        m_problemSink(text);
    else
        ShowWipeMessage(text, platform::PromptIcon::Warning);
}

bool FatScrubber::Run(const QString&) {
    bool removed = true;
    // A failure does not stop the loop; later folders are still tried, and any that stays makes
    // the result false.
    for (const QString& folder : m_folders) {
        // rmdir removes an empty folder only and never follows a link.
        if (::rmdir(QFile::encodeName(folder).constData()) != 0)
            removed = false;
    }
    return removed;
}

std::unique_ptr<FatScrubber> MakeFatScrubber() {
    return std::make_unique<FatDirScrubber>();
}

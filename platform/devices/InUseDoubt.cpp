/*
 * Turns an InUseDoubt into the English clause given as the reason why a medium's use cannot be
 * told. The process is named by its short name and pid, and the error's words are added in
 * parentheses when the doubt carries an error.
 */
#include "platform/devices/InUseDoubt.h"

#include <string.h>

namespace platform {

namespace {

// The C library's English words for the error number, whatever the locale.
std::string errorWords(int error) {
    const char* words = ::strerrordesc_np(error);
    // Numbers the library has no words for come out as the word error followed by the number.
    return words != nullptr ? std::string(words) : "error " + std::to_string(error);
}

std::string processWords(const InUseDoubt& doubt) {
    return doubt.processName + " (process " + std::to_string(doubt.pid) + ")";
}

}  // namespace

std::string describeDoubt(const InUseDoubt& doubt) {
    // Example: error EACCES gives " (Permission denied)". Error 0 gives nothing, so the clause
    // ends without parentheses.
    const std::string because = doubt.error != 0 ? " (" + errorWords(doubt.error) + ")" : "";
    switch (doubt.what) {
        case InUseDoubt::What::ProcessList:
            return "the processes of this machine cannot be read" + because;
        case InUseDoubt::What::ProcessFiles:
            return "the open files of " + processWords(doubt) + " cannot be read" + because;
        case InUseDoubt::What::ProcessMappings:
            return "the memory mappings of " + processWords(doubt) + " cannot be read" + because;
        case InUseDoubt::What::UnaskedFile:
            // This case and LoopSilent leave out the error words, whatever error holds.
            return processWords(doubt) + " holds a file on " + doubt.path + " (" +
                   doubt.fileSystem + "), which is not asked what it is";
        case InUseDoubt::What::MountTable:
            return "the mount table of " + processWords(doubt) + " cannot be read" + because;
        case InUseDoubt::What::Swaps:
            return "the active swaps cannot be read" + because;
        case InUseDoubt::What::LoopSilent:
            return doubt.path +
                   " does not tell which file it reads (its file system does not "
                   "answer)";
        case InUseDoubt::What::LoopUnreadable:
            return doubt.path + " does not tell which file it reads" + because;
        case InUseDoubt::What::DeviceNode:
            return doubt.path + " cannot be opened to try it for exclusive use" + because;
        case InUseDoubt::What::Lease:
            return "the system does not tell whether the file is open elsewhere" + because;
    }
    // Reached only for a value outside the listed enumerators, and gives an empty text.
    return {};
}

}  // namespace platform

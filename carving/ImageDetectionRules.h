#pragma once
// The rules of the picture and video detector and of photo finishing that differ between the
// programs that carve. The defaults are the recovery program's rules; another program passes
// its own value instead of keeping a copy of the code.

#include <cstdint>

struct ImageDetectionRules {
    // Which patterns the scans look for.
    //
    // Sound files (DSS, MP3, WAV, MSV) are found by the photo scan (after the bitmap rule), or,
    // when set, by the video scan (after the movie rule, before MPEG).
    bool soundInVideoScan = false;
    // QuickTime preview atoms ("pnot" at 4, "PICT" at 14) start a movie, and an "mdat" or "moov"
    // atom in the sector right after one belongs to that movie. When clear, preview atoms are
    // not looked for and every "mdat" or "moov" sector starts a new movie.
    bool previewAtoms = true;

    // The walk over the directories of a TIFF copy.
    struct TiffWalk {
        std::int32_t maxLevel = 4;  // directories at this level or deeper are not walked
        std::int32_t maxChain = 4;  // directories of one chain
        // A directory with more entries stops the walk and the copy keeps its length; 0: no
        // limit.
        std::uint32_t maxEntries = 300;
        // Strip offsets and byte counts looked at per directory; 0: all of them.
        std::uint32_t maxStripValues = 100;
        // The XMP packet (tag 700) of the first level counts to the end of the file.
        bool xmpEnd = true;
    };
    TiffWalk tiffWalk;
};

#pragma once
// The rules by which the Mac program detects, finishes and types files with the shared carving
// library: sound files belong to the video scan, QuickTime previews are not looked for, TIFF
// walks have no entry, strip or XMP limits; the signature database is read leniently, its size
// rules are not used, and compound documents are typed by their whole tree.

#include "carving/ImageDetectionRules.h"
#include "carving/SignatureDatabaseRules.h"

ImageDetectionRules MacImageDetectionRules();

// The database's log lines and the buffer-too-small line go to the program's log.
SignatureDatabaseRules MacSignatureDatabaseRules();

#pragma once
// The rules of the signature database that differ between the programs that read it: how
// strictly the file is checked, whether sizes are computed, what a failed load says, and how
// compound documents are typed. The defaults are the recovery program's rules; another program
// passes its own value instead of keeping a copy of the code.

#include <QString>
#include <cstddef>
#include <functional>

struct SignatureDatabaseRules {
    // The header's length byte before "FILESIGDB" must be 9; when clear only the nine letters
    // are compared.
    bool checkMagicLength = true;
    // A record the file does not hold whole (its length reaches beyond the end of the file, or
    // its fields do not fit in its body) makes the file damaged: the load stops with the
    // bad-format message. When set, such a record is kept with the fields read whole, no message
    // is given, and a record cut by the end of the file ends the load there.
    bool keepDamagedRecords = false;
    // findSignature reports the size the record's rule computes; when clear always 0.
    bool computeSizes = true;
    // Log lines of the load: the file, the header, the number of records.
    bool logLoad = false;
    // The load failures, in English, each with one %s for the path.
    QString errorCaption = QStringLiteral("Error");
    QString cannotFindText = QStringLiteral("Cannot find signature database %s!");
    QString badFormatText = QStringLiteral("Signature database %s has bad format!");
    // Told when a record's part does not lie wholly within the available bytes (part length,
    // part offset, bytes available), near the end of a medium; none: nothing is told.
    std::function<void(int length, int offset, std::size_t available)> onBufferTooSmall;

    // Compound-document typing.
    struct StorageTyping {
        // The walk stops at the first stream that gives a type; when clear it goes through the
        // whole tree and the last stream that gives a type wins.
        bool firstMatchWins = true;
        // "Book" gives XLS, "Contents" PPF and "CONTENTS" WPS by their names alone (case as
        // written); when clear a "CONTENTS" stream of any case is typed by its first bytes.
        bool contentsByName = false;
        // The "\001CompObj" stream is typed where it is met when longer than 54 bytes; when set
        // the root's "\001CompObj" is read after the walk, whatever its size, and a type it
        // gives replaces the one the names gave.
        bool compObjAfterWalk = false;
    };
    StorageTyping typing;
};

/*
 * Turns lock failure facts into English text. englishText picks the template for a fact's kind
 * from englishWords and gathers its arguments in order: for InUse and InUseLeftMounted, first a
 * description of the medium's users; then the fact's own args; then, if the fact has parts, all of
 * its parts rendered recursively as one last argument. fillPlaces then puts those arguments into
 * the template. lockFact only builds facts, and text is produced only when a caller asks for it.
 */
#include "platform/devices/LockFact.h"

#include <utility>

namespace platform {

namespace {

// Gives the English template for each kind, with %1 to %9 marking arguments by position. A kind
// whose parts or users are shown has no placeholder of its own for them, because englishText adds
// them to the argument list: users go first and parts go last, so in "%1 is in use by the system:
// %2." the %2 is the joined claims.
QString englishWords(LockFact::Kind kind) {
    using K = LockFact::Kind;
    switch (kind) {
        case K::AlreadyLocked:
            return QStringLiteral("%1: the volume is locked already.");
        case K::SystemError:
            return QStringLiteral("%1: %2");
        case K::NotMounted:
            return QStringLiteral("%1 is not a mounted volume.");
        case K::DaemonNotFound:
            return QStringLiteral(
                "%1: the program serving this volume cannot be found, so it could not be "
                "mounted again; the volume is left as it is.");
        case K::SourceUnknown:
            return QStringLiteral(
                "%1: the device or image file of this volume cannot be told; the volume is "
                "left as it is.");
        case K::NotDeviceOrImage:
            return QStringLiteral("%1 is neither a device nor an image file.");
        case K::NotWritableDevice:
            return QStringLiteral("%1 is not a device this program may write to.");
        case K::HoldsSystem:
            return QStringLiteral("%1 holds the running system; it is never written to.");
        case K::UnknownHelper:
            return QStringLiteral(
                "%1 is served by %2, which this program does not start again; the volume is "
                "left mounted.");
        case K::UnrepeatableHelper:
            return QStringLiteral(
                "%1 is served by %2 started in a way this program cannot repeat; the volume is "
                "left mounted.");
        case K::AlsoMounted:
            return QStringLiteral("%1 is also mounted at %2; the volume is left mounted.");
        case K::Place:
            return QStringLiteral("%1");
        case K::PlaceInNamespace:
            return QStringLiteral("%1 (in the mount namespace of %2, process %3)");
        case K::InUseLeftMounted:
            return QStringLiteral("%1; the volume is left mounted.");
        case K::InUse:
            return QStringLiteral("%1.");
        case K::Busy:
            return QStringLiteral(
                "%1 is in use (a file or folder on it is open); the volume is left mounted.");
        case K::BusyBy:
            return QStringLiteral("%1 is in use by %2; the volume is left mounted.");
        case K::Process:
            return QStringLiteral("%1 (process %2)");
        case K::NotUnmounted:
            return QStringLiteral("%1 could not be unmounted: %2");
        case K::DaemonDidNotEnd:
            return QStringLiteral(
                "%1: %2 (process %3) serving the volume did not end after the volume was "
                "unmounted; nothing was written.");
        case K::MountedAgain:
            return QStringLiteral("The volume was mounted again.");
        case K::InUseBySystem:
            return QStringLiteral("%1 is in use by the system: %2.");
        case K::MountedAtClaim:
            return QStringLiteral("mounted at %1");
        case K::SwapClaim:
            return QStringLiteral("used as swap");
        case K::HolderClaim:
            return QStringLiteral("held by /dev/%1");
        case K::OpenInClaim:
            return QStringLiteral("open in %1");
        case K::UnnamedClaim:
            return QStringLiteral("claimed by the kernel for a use it does not name");
        case K::Changed:
            return QStringLiteral("%1 changed while it was being locked.");
        case K::Flocked:
            return QStringLiteral("%1 is locked by another program.");
        case K::NotLocked:
            return QStringLiteral("%1: the volume is not locked.");
        case K::NotInstalled:
            return QStringLiteral("%1 is not installed.");
        case K::NoRoomForOutput:
            return QStringLiteral("%1 could not be started: no room for its output.");
        case K::NotStarted:
            return QStringLiteral("%1 could not be started: %2");
        case K::DidNotFinish:
            return QStringLiteral("%1 did not finish.");
        case K::HelperFailed:
            return QStringLiteral("%1 failed.");
        case K::HelperFailedSaying:
            return QStringLiteral("%1 failed: %2");
        case K::NotMountedAgainAt:
            return QStringLiteral("%1 could not be mounted again at %2: %3");
        case K::NotMountedAgain:
            return QStringLiteral("%1 could not be mounted again: %2");
        case K::NoMounterFor:
            return QStringLiteral(
                "%1 could not be mounted again at %2: no program here mounts its file system "
                "(%3).");
        case K::NoMounterNone:
            return QStringLiteral(
                "%1 could not be mounted again at %2: no program here mounts its file system "
                "(none found).");
        case K::NotMountedAgainPlain:
            return QStringLiteral("%1 could not be mounted again at %2.");
        case K::NotFlushed:
            return QStringLiteral("%1 could not be flushed: %2");
        case K::NotClosed:
            return QStringLiteral("%1 could not be closed: %2");
    }
    // Reached only for a value outside the listed enumerators; the empty template then gives an
    // empty sentence.
    return {};
}

}  // namespace

LockFact lockFact(LockFact::Kind kind, QStringList args) {
    LockFact fact;
    fact.kind = kind;
    fact.args = std::move(args);
    return fact;
}

// Builds the fact through the one-argument-list overload so kind and args are set in a single
// place, and only then moves the parts in.
LockFact lockFact(LockFact::Kind kind, QStringList args, std::vector<LockFact> parts) {
    LockFact fact = lockFact(kind, std::move(args));
    fact.parts = std::move(parts);
    return fact;
}

// Copies text character by character and replaces each "%" plus digit with args[digit-1]. Because
// arguments are appended to the result and never scanned again, an argument that itself holds "%2"
// stays as it is. For example, "%1 (process %2)" with {"sshfs", "412"} gives "sshfs (process
// 412)".
QString fillPlaces(const QString& text, const QStringList& args) {
    QString filled;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only one digit is read, so "%10" is %1 followed by "0". "%0" gives index -1, and a
        // number past the last argument, such as %3 with two args, falls through and is copied
        // literally.
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
            const int index = text[i + 1].digitValue() - 1;
            if (index >= 0 && index < args.size()) {
                filled += args[index];
                // Steps past the digit so that it is not copied after the argument.
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

QString englishText(const LockFact& fact) {
    QStringList args;
    // The users description takes %1 ahead of any args, which is why the templates for these two
    // kinds begin with it.
    if (fact.kind == LockFact::Kind::InUse || fact.kind == LockFact::Kind::InUseLeftMounted)
        args << QString::fromStdString(describeUsers(fact.source, fact.users));
    args += fact.args;
    // All parts become one argument joined by ", ", placed after the args. For example,
    // AlsoMounted with args {"/mnt"} and parts Place "/a" and Place "/b" gives "/mnt is also
    // mounted at /a, /b; the volume is left mounted." A part's own parts are rendered by the same
    // recursion.
    if (!fact.parts.empty()) {
        QStringList parts;
        for (const LockFact& part : fact.parts)
            parts << englishText(part);
        args << parts.join(QStringLiteral(", "));
    }
    return fillPlaces(englishWords(fact.kind), args);
}

// Joins the facts' sentences with a single space, in list order; an empty list gives an empty
// string.
QString englishText(const std::vector<LockFact>& facts) {
    QStringList sentences;
    for (const LockFact& fact : facts)
        sentences << englishText(fact);
    return sentences.join(QLatin1Char(' '));
}

}  // namespace platform

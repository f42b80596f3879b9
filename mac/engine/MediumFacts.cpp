/*
 * Joins a medium's facts into one comma-separated line. Empty facts are dropped, and so are a node
 * or label that equals the name already shown.
 */
#include "mac/engine/MediumFacts.h"

#include "mac/engine/Lang.h"

#include <QFile>
#include <QStringList>

namespace mac {

namespace {

// QFile::decodeName turns file-system bytes into text by the local file-name encoding.
QString fromNative(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

}  // namespace

QString mediumFactsText(const std::string& name, const MediumFacts& facts) {
    QStringList parts;
    // Example: for name "sdc1", node "/dev/sdc1" differs and is listed, while a label "sdc1" would
    // be skipped.
    if (!facts.node.empty() && facts.node != name)
        parts << fromNative(facts.node);
    if (!facts.backingFile.empty())
        parts << MacText("file %1").arg(fromNative(facts.backingFile));
    if (!facts.label.empty() && facts.label != name)
        parts << MacText("label \"%1\"").arg(fromNative(facts.label));
    if (!facts.mountPoint.empty())
        parts << MacText("mounted on %1").arg(fromNative(facts.mountPoint));
    return parts.join(QStringLiteral(", "));
}

}  // namespace mac

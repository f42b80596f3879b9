/*
 * Turns pipe-separated filters into Qt's ";;"-joined form and shows Qt's open or save dialog with
 * them. The scoped handler installs that dialog only when no other handler is set, and clears it
 * on destruction only if it installed it.
 */
#include "platform/qt/QtFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read in pairs, and a trailing description without a pattern gets "*". Example:
    // "Images|*.png;*.jpg|All|*.*" gives "Images (*.png *.jpg);;All (*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QStringLiteral("*");
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QStringList qtPatterns;
        for (const QString& p : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            qtPatterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        const QString joined = qtPatterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last brackets of an entry.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // A description that already ends in bracketed patterns, such as "Text (*.txt)", loses
        // that bracket so the patterns appear once. An empty description leaves just the patterns.
        if (open >= 0)
            description.truncate(open);
        description = description.trimmed();
        entries << (description.isEmpty() ? joined : description + " (" + joined + ")");
    }
    return entries.join(QStringLiteral(";;"));
}

std::optional<QString> ShowQtOpenFileDialog(const platform::FileDialogRequest& request) {
    QWidget* owner = QApplication::activeWindow();
    const QString filter = QtFileFilter(request.filter);
    const QString path =
        request.save
            ? QFileDialog::getSaveFileName(owner, request.title, request.directory, filter, nullptr,
                                           QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(owner, request.title, request.directory, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

ScopedQtFileDialogHandler::ScopedQtFileDialogHandler() {
    platform::FileDialogHandler previous = platform::setFileDialogHandler(ShowQtOpenFileDialog);
    // setFileDialogHandler returns the handler it replaced; when there was one, it is put back and
    // this object leaves it alone on destruction.
    if (previous) {
        platform::setFileDialogHandler(std::move(previous));
        return;
    }
    installed_ = true;
}

ScopedQtFileDialogHandler::~ScopedQtFileDialogHandler() {
    if (installed_)
        platform::setFileDialogHandler({});
}

#pragma once
// Language files made by the tests.

#include "recovery/engine/winifile.h"

#include <QFile>
#include <QString>
#include <utility>
#include <vector>

// Writes a language file: the info lines as given, then the texts as s/d pairs numbered from 0.
// The string count is the number of texts unless the info lines name one.
inline void writeLanguageFile(const QString& path, const QString& info,
                              const std::vector<std::pair<QString, QString>>& texts) {
    QString text = "[languageinfo]\r\n" + info + "\r\n";
    if (!info.contains("appendstringid"))
        text += "appendstringid=" + QString::number(texts.size()) + "\r\n";
    text += "[content]\r\n";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString n = QString::number(i);
        text += "c" + n + "=Form.Control" + n + "\r\n";
        text += "s" + n + "=" + texts[i].first + "\r\n";
        text += "d" + n + "=" + texts[i].second + "\r\n";
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

// The preview panel of the results window: pictures, texts and media playback of found files.

#include "recovery/app/MainFormLog.h"
#include "recovery/app/mainform.h"
#include "recovery/engine/CustomFile.h"

#include <QFile>

std::unique_ptr<QFile> TMainForm::createStreamForRecoveredFile(const TCustomFile& file) const {
    if (TempPath.isEmpty() || file.name.isEmpty() || file.name.contains(QLatin1Char('/')))
        return nullptr;
    auto stream = std::make_unique<QFile>(TempPath + file.name);
    if (!stream->exists() || !stream->open(QIODevice::ReadOnly))
        return nullptr;
    return stream;
}

void TMainForm::viewFile(TCustomFile* file) {
    MethodLog log("viewFile");
    if (file == PreviewFile)
        return;
    PreviewFile = file;
}

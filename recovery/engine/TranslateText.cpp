#include "recovery/engine/TranslateText.h"

#include "recovery/engine/Translation.h"
#include "recovery/engine/winifile.h"

QString TranslateText(const QString& source) {
    if (const TTranslationBase* translation = TranslationInForce())
        return translation->Translate(source);
    return TrimBlanks(source);
}

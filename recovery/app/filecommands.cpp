// The commands of the results window that act on the selected found files or lead out of the
// program: save, open, properties, help, about and the web site.

#include "recovery/app/MainFormLog.h"
#include "recovery/app/mainform.h"
#include "recovery/engine/CustomFile.h"

#include <QFile>

void TMainForm::ListView1DblClick() {
    MethodLog log("ListView1DblClick");
}

void TMainForm::MenuSaveClick() {
    MethodLog log("MenuSaveClick");
}

void TMainForm::MenuPropertiesClick() {
    MethodLog log("MenuPropertiesClick");
}

void TMainForm::MenuOpenClick() {
    MethodLog log("MenuOpenClick");
}

void TMainForm::MenuAboutClick() {
    MethodLog log("MenuAboutClick");
}

void TMainForm::MenuHelpContentsClick() {
    MethodLog log("MenuHelpContentsClick");
}

void TMainForm::MenuWebSiteClick() {
    MethodLog log("MenuWebSiteClick");
}

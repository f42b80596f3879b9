#pragma once
// The program entry of the recover-and-erase program: "-safe" as the one argument starts it
// without splash and exception handling; every other command line starts it normally.

int RunTembrixMac(int argc, char** argv);

class QTranslator;

// Installs Qt's own texts (the folder chooser, standard buttons) in the language of the loaded
// strings table into qtTexts; false for English or when Qt has none for the language.
bool InstallQtTexts(QTranslator& qtTexts);

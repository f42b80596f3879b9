#pragma once
// The error box of the wiping engine: a caption text followed by the system's text for an error
// code (the errno value of the failing call), in one message box with an OK button.
//
// Threads: any. From a worker the box is shown on the GUI thread through a blocking queued call,
// so the GUI thread must not be waiting for that worker meanwhile.

#include <QString>
#include <cstdint>

// Longest message the box shows; a longer one is cut.
inline constexpr qsizetype kWin32ErrorMessageMax = 259;

// The system's text for the code, empty when the system has none for it.
QString SystemErrorText(std::uint32_t code);

// The message of the box: the text, a line break when the text does not end with one, and the
// system's text for the code (the text alone when the system has none); at most
// kWin32ErrorMessageMax characters.
QString Win32ErrorMessage(const QString& text, std::uint32_t code);

void ShowWin32Error(const QString& text, std::uint32_t code);

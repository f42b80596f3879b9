#pragma once
// The row of a dialog's closing buttons. GUI thread only.

class QDialog;
class QHBoxLayout;
class QPushButton;

// Lays out the buttons at the right end of a new row: ok (the default button, accepts the
// dialog), then cancel (rejects it; none when null). A leading button (none when null) stands
// at the left end. The callers make the buttons, so that their captions stay with them.
QHBoxLayout* DialogButtonRow(QDialog* dialog, QPushButton* ok, QPushButton* cancel,
                             QPushButton* leading = nullptr);

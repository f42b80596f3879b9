#pragma once
// The question asked when a sector cannot be read: the text and caption come translated from the
// engine, the five answers are fixed English buttons. The form installs itself as the engine's
// read-error question for its lifetime (unless a handler, a test's, is there already).

#include "recovery/engine/RetryQuestion.h"

#include <QDialog>
#include <QPointer>
#include <string>

class QLabel;
class QPushButton;

class TRetryAbortIgnoreDlg : public QDialog {
public:
    // The results of the buttons, in the numbering of the system's dialog results.
    enum ModalResult {
        mrAbort = 3,
        mrRetry = 4,
        mrIgnore = 5,
        mrNoToAll = 9,   // "Ignore a&ll"
        mrYesToAll = 10  // "Retr&y all"
    };

    explicit TRetryAbortIgnoreDlg(QWidget* parent = nullptr);
    ~TRetryAbortIgnoreDlg() override;

    // Shows the text (UTF-8) and the caption modally and returns the user's choice. Any way of
    // closing other than the five buttons (the close box) counts as retry.
    TRetryChoice Execute(const std::string& text, const std::string& caption);

    // The choice that belongs to a modal result.
    static TRetryChoice ChoiceOf(int modalResult);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(const char* name, const char* caption, int modalResult);

    // The handler the form installs into the engine's question. A copy that outlives the form
    // (kept by a handler that was installed later and restores it) answers like no handler:
    // Abort, so that nothing is skipped or retried unseen.
    struct FormAnswer {
        QPointer<TRetryAbortIgnoreDlg> dialog;
        TRetryChoice operator()(const std::string& text, const std::string& caption) const {
            return dialog ? dialog->Execute(text, caption) : TRetryChoice::Abort;
        }
    };

    QLabel* text_ = nullptr;
    QPushButton* abort_ = nullptr;
    RetryQuestionHandler previous_;
};

inline TRetryAbortIgnoreDlg* RetryAbortIgnoreDlg = nullptr;

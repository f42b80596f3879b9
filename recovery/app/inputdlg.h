#pragma once
// A one-line text question: a caption, a prompt and an edit.

#include <QDialog>

class QLabel;
class QLineEdit;

class TInputForm : public QDialog {
public:
    explicit TInputForm(QWidget* parent = nullptr);

    // Shows the question with an empty edit. OK gives true and the edit's text in text; Cancel
    // gives false and leaves text as it was.
    bool Execute(const QString& caption, const QString& prompt, QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* PromptLabel = nullptr;
    QLineEdit* InputEdit = nullptr;
};

inline TInputForm* InputForm = nullptr;

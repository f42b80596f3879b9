#pragma once
// The texts of a dialog template from the resources in force, for dialogs that lay out their
// widgets themselves: the title, a control's text by id, and the text of a control without id
// by its position in the template. A template that is missing, or a control it lacks, gives
// empty texts. GUI thread.

#include <QSize>
#include <QString>

class QWidget;

namespace skarvel {
struct DialogTemplate;
}

class DialogTexts {
public:
    explicit DialogTexts(int templateId);

    QString title() const;
    QString text(int controlId) const;
    QString textAt(int position) const;
    // The template's size in dialog units turned into pixels for widget's font; an empty size
    // when the template leaves it open.
    QSize pixelSize(const QWidget& widget) const;

private:
    const skarvel::DialogTemplate* template_;
};

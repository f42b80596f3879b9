/*
 * Looks up a dialog template once and answers title, control text and size queries from it. Every
 * answer is empty when the template was not found.
 */
#include "wiper/app/dialogs/DialogTexts.h"

#include <QFontMetrics>
#include <QWidget>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/ResourceTypes.h"

DialogTexts::DialogTexts(int templateId)
    : template_(skarvel::resourceHandle().findDialog(templateId)) {}

QString DialogTexts::title() const {
    return template_ ? template_->title : QString();
}

QString DialogTexts::text(int controlId) const {
    if (template_ == nullptr)
        return QString();
    for (const auto& control : template_->controls)
        if (control.id == controlId)
            return control.text;
    return QString();
}

QString DialogTexts::textAt(int position) const {
    // Positions out of range, negative ones included, give an empty text instead of indexing past
    // the controls.
    if (template_ == nullptr || position < 0 ||
        position >= static_cast<int>(template_->controls.size()))
        return QString();
    return template_->controls[static_cast<std::size_t>(position)].text;
}

QSize DialogTexts::pixelSize(const QWidget& widget) const {
    if (template_ == nullptr || template_->width == skarvel::kUnsetSize ||
        template_->height == skarvel::kUnsetSize)
        return QSize();
    // A horizontal dialog unit is a quarter of the average character width, a vertical one an
    // eighth of the character height.
    const QFontMetrics metrics(widget.font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance divided by 26 is twice the mean width of the 52 letters; adding 1 and halving
    // rounds it. For example, 364 px gives 14 and then 7, so a 200 x 100 template with a
    // 16-pixel-high font becomes 350 x 200 pixels.
    const int averageWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    return QSize(template_->width * averageWidth / 4, template_->height * metrics.height() / 8);
}

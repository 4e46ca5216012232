/*
 * Replaces the standard message box button texts with the wording from the language file's prompt
 * section.
 */
#include "shell/context/message_box_texts.h"

#include "app/language_document.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace zym::shell {

void UseInterfaceLanguage(QMessageBox& box, const LanguageDocument& language)
{
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Yes, "ButtonYes"},
        {QMessageBox::No, "ButtonNo"},
        {QMessageBox::Ok, "ButtonOK"},
        {QMessageBox::Cancel, "ButtonCancel"}};
    // Buttons the box does not have come back null and are skipped, so one table serves boxes with
    // any set of buttons.
    for (const auto& [which, key] : texts) {
        QAbstractButton* button = box.button(which);
        const QString text = QString::fromStdString(language.String("prompt", key));
        // A language file without the key keeps Qt's own text.
        if (button && !text.isEmpty())
            button->setText(text);
    }
}

void SetButtonText(QMessageBox& box, int standardButton, const QString& text)
{
    // A button value the box does not hold gives null and is left alone.
    QAbstractButton* button = box.button(static_cast<QMessageBox::StandardButton>(standardButton));
    if (button && !text.isEmpty())
        button->setText(text);
}

} // namespace zym::shell

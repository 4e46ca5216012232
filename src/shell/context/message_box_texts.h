#pragma once
// Native message boxes (the page's alert and confirm, the log-off question) show their buttons
// in the interface language, from the language file's prompt section.
class QMessageBox;
class QString;

namespace zym {
class LanguageDocument;
}

namespace zym::shell {

void UseInterfaceLanguage(QMessageBox& box, const LanguageDocument& language);
// A button that says what it does ("Quit", "Log off") instead of "Yes"; an empty text keeps
// the button's text.
void SetButtonText(QMessageBox& box, int standardButton, const QString& text);

} // namespace zym::shell

/*
 * Derives a dialog's shown cancel label and its keyboard behaviour from its content, and strips
 * invisible format characters from text.
 */
#include "VUZavoVid/DialogContent.h"

namespace vuzavovid {

QString vqReadableText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (c.category() != QChar::Other_Format) out += c;
  return out;
}

std::optional<QString> VQDialogContent::cancelLabel() const {
  // An explicit cancel label, even an empty one, is kept.
  if (cancel) return cancel;
  if (isRisky() || alternate) return QStringLiteral("Cancel");
  return std::nullopt;
}

VQDialogKeys VQDialogKeys::from(const VQDialogContent& content) {
  VQDialogKeys keys;
  const bool risky = content.isRisky();
  keys.hasCancel = content.cancelLabel().has_value();
  keys.returnKey = risky ? Button::cancel : Button::confirm;
  // With no cancel offered, Escape confirms with no text.
  keys.escape = keys.hasCancel ? VQDialogResult::canceled() : VQDialogResult::confirmed();
  // A field takes focus first; otherwise risky dialogs focus cancel, so Return and focus both
  // avoid the risky action.
  keys.focus = content.field ? Focus::field : (risky ? Focus::cancel : Focus::confirm);
  keys.fieldReturn = risky ? Button::cancel : Button::confirm;
  return keys;
}

}  // namespace vuzavovid

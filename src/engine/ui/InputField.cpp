/*
 * Passes text changes through Set, which cuts, compares, stores, updates the labels and only then
 * notifies.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

namespace hf::engine {

std::string CutToCharacters(std::string text, int limit) {
  if (limit <= 0) return text;
  int seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Two 2-byte letters with limit 1 are cut at
    // byte 2, leaving the first whole.
    bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && ++seen > limit) {
      text.resize(i);
      break;
    }
  }
  return text;
}

void InputField::Set(std::string text, bool notify) {
  text = CutToCharacters(std::move(text), characterLimit_);
  if (text == text_) return;
  text_ = std::move(text);
  UpdateShown();
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetLimit(int limit, bool notify) {
  characterLimit_ = std::max(limit, 0);
  Set(text_, notify);
}

bool InputField::Submit(std::string typed) {
  if (!CanInteract()) return false;
  SetText(std::move(typed));
  // Fires even when the typed text equals the old one and onValueChanged did not.
  onEndEdit.Invoke(text_);
  return true;
}

void InputField::UpdateShown() {
  if (Text* t = textComponent.Get()) t->text = text_;
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

}  // namespace hf::engine

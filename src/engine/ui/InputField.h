// A text entry field. A character limit (0: none) counts characters, not bytes, so a
// name in Cyrillic is cut where a reader would cut it. The text label, when set, shows
// the text; the placeholder is shown only while the text is empty.
#pragma once

#include <string>

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"

namespace hf::engine {

class TypeRegistry;

class InputField : public Selectable {
 public:
  UiEvent<std::string> onValueChanged;
  // The user has finished editing (submitted or left the field).
  UiEvent<std::string> onEndEdit;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;

  const std::string& text() const { return text_; }
  // Cut to the limit; onValueChanged fires when the text changes.
  void SetText(std::string text) { Set(std::move(text), true); }
  void SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }
  int characterLimit() const { return characterLimit_; }
  // Negative limits count as none; a lower limit cuts the text (and tells onValueChanged).
  void SetCharacterLimit(int limit) { SetLimit(limit, true); }
  // A user types `typed` and ends the edit, unless the field cannot be used now: the text
  // is set (cut to the limit), then onEndEdit fires with it. Returns whether it was taken.
  bool Submit(std::string typed);

  void Awake() override { UpdateShown(); }

 private:
  friend void RegisterUiTypes(TypeRegistry& registry);
  void Set(std::string text, bool notify);
  void SetLimit(int limit, bool notify);
  // For data files, where no event may fire while objects are being built.
  void LoadText(std::string text) { Set(std::move(text), false); }
  void LoadCharacterLimit(int limit) { SetLimit(limit, false); }
  void UpdateShown();

  std::string text_;
  int characterLimit_ = 0;
};

// `text` cut to at most `limit` UTF-8 characters (0: uncut).
std::string CutToCharacters(std::string text, int limit);

}  // namespace hf::engine

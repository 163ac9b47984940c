// A choice of one option from a list. The value is the selected option's index, read
// within the list (0 while it is empty); the caption label and image, when set, show the
// selected option.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEvent.h"

namespace hf::engine {

class TypeRegistry;

struct DropdownOption {
  std::string text;
  Sprite* image = nullptr;
};

class Dropdown : public Selectable {
 public:
  UiEvent<int> onValueChanged;
  Ref<Text> captionText;
  Ref<Image> captionImage;

  const std::vector<DropdownOption>& options() const { return options_; }
  // Adding keeps the selection; clearing selects index 0. Neither fires onValueChanged.
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<DropdownOption>& options);
  void ClearOptions();

  int value() const;
  // Clamped into the list; ignored while the list is empty. onValueChanged fires when
  // the selected index changes.
  void SetValue(int index) { Set(index, true); }
  void SetValueWithoutNotify(int index) { Set(index, false); }
  // The selected option, or null while the list is empty.
  const DropdownOption* selectedOption() const;
  // The selected option's text, or "" while the list is empty.
  std::string selectedText() const;
  // A user's choice of option `index`, unless the dropdown cannot be used now.
  // Returns whether it was taken.
  bool Choose(int index);
  // Writes the selected option into the caption.
  void RefreshShownValue();

  void Awake() override { RefreshShownValue(); }

 private:
  friend void RegisterUiTypes(TypeRegistry& registry);
  void Set(int index, bool notify);

  std::vector<DropdownOption> options_;
  int value_ = 0;  // as read from data; value() keeps it inside the list
};

// Options in data files: "Text" or {"text": "Text", "image": "SpriteName"}.
template <>
struct FieldCodec<DropdownOption> {
  static bool Read(const Json& j, DropdownOption& out, const FieldReader& r);
};

}  // namespace hf::engine

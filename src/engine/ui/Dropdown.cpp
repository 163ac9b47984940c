/*
 * Keeps the raw index in value_ and reads it through value(), so an index loaded from data that
 * lies outside the list still selects a valid option. The methods that change the options or the
 * index then refresh the caption. The codec at the end reads one option from JSON.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

namespace hf::engine {

int Dropdown::value() const {
  // With no options the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (options_.empty()) return 0;
  return std::clamp(value_, 0, static_cast<int>(options_.size()) - 1);
}

const DropdownOption* Dropdown::selectedOption() const {
  return options_.empty() ? nullptr : &options_[static_cast<std::size_t>(value())];
}

std::string Dropdown::selectedText() const {
  const DropdownOption* o = selectedOption();
  return o ? o->text : std::string();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) options_.push_back({t, nullptr});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<DropdownOption>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::Set(int index, bool notify) {
  if (options_.empty()) return;
  // Compared as clamped: a raw 9 in a list of three counts as 2, so setting 2 fires no event.
  int before = value();
  value_ = std::clamp(index, 0, static_cast<int>(options_.size()) - 1);
  // Refreshed before the event, so handlers already find the new caption.
  RefreshShownValue();
  if (notify && value_ != before) onValueChanged.Invoke(value_);
}

bool Dropdown::Choose(int index) {
  if (!CanInteract() || options_.empty()) return false;
  // Choosing the option already selected still returns true, though onValueChanged stays silent.
  SetValue(index);
  return true;
}

void Dropdown::RefreshShownValue() {
  const DropdownOption* o = selectedOption();
  if (Text* t = captionText.Get()) t->text = o ? o->text : std::string();
  if (Image* i = captionImage.Get()) {
    i->sprite = o ? o->image : nullptr;
    i->SetEnabled(i->sprite != nullptr);
  }
}

bool FieldCodec<DropdownOption>::Read(const Json& j, DropdownOption& out, const FieldReader& r) {
  if (j.is_string()) {
    out = {j.get<std::string>(), nullptr};
    return true;
  }
  if (!j.is_object() || !j.contains("text")) {
    return r.Fail(
        std::string("expected an option \"Text\" or {\"text\": ..., \"image\": ...}, found ") +
        JsonKindName(j));
  }
  bool ok = true;
  DropdownOption o;
  for (auto& [key, value] : j.items()) {
    if (key == "text") {
      // Read stands before && so that later fields are still checked after one has failed.
      ok = FieldCodec<std::string>::Read(value, o.text, r.At(key)) && ok;
    } else if (key == "image") {
      ok = FieldCodec<Sprite*>::Read(value, o.image, r.At(key)) && ok;
    } else {
      ok = r.At(key).Fail("unknown key '" + key + "' of an option (text, image)");
    }
  }
  // A failed read leaves the caller's option untouched.
  if (ok) out = o;
  return ok;
}

}  // namespace hf::engine

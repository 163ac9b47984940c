/*
 * Tells a type registry which UI components, structs, enum values and assets a data file can name,
 * and ties each key to a place in the C++ object. Field binds a data member directly, so no setter
 * runs; Property hands the value to a setter, for values that must be clamped, cut or stored
 * elsewhere. Widget events are bound as fields too, and their FieldCodec turns the listed calls
 * into persistent calls.
 */
#include "engine/ui/UiTypes.h"

#include "engine/data/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/FadeGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf::engine {

// Several widgets declare this function a friend, which is what lets it name private members such
// as Slider::value_ and private loaders such as InputField::LoadText.
void RegisterUiTypes(TypeRegistry& r) {
  r.AddAsset<Sprite>("Sprite").Field("size", &Sprite::size).Field("texture", &Sprite::texture);

  // Fields of widgets whose setters fire events are read as they are, with no event:
  // objects are still being built. The getters keep the values consistent.
  r.AddComponent<RectTransform>("RectTransform")
      .Property("anchorMin", &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::SetPivot)
      .Property("sizeDelta", &RectTransform::SetSizeDelta)
      .Property("anchoredPosition", &RectTransform::SetAnchoredPosition);
  r.AddComponent<Canvas>("Canvas").Property("scaleFactor", &Canvas::SetScaleFactor);
  r.AddEnum<CanvasScaler::ScaleMode>(
      {{"ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize},
       {"ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize}});
  r.AddComponent<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
  r.AddComponent<FadeGroup>("FadeGroup")
      .Field("alpha", &FadeGroup::alpha)
      .Field("interactable", &FadeGroup::interactable)
      .Field("ignoreParentGroups", &FadeGroup::ignoreParentGroups);
  // A plain struct, not a component: it is the type of the vertical group's `padding`, so its four
  // edges are read as one nested value.
  r.AddStruct<RectOffset>("RectOffset")
      .Field("left", &RectOffset::left)
      .Field("right", &RectOffset::right)
      .Field("top", &RectOffset::top)
      .Field("bottom", &RectOffset::bottom);
  r.AddComponent<VerticalLayoutGroup>("VerticalLayoutGroup")
      .Field("padding", &VerticalLayoutGroup::padding)
      .Field("spacing", &VerticalLayoutGroup::spacing)
      .Field("reverseArrangement", &VerticalLayoutGroup::reverseArrangement)
      .Field("fitHeight", &VerticalLayoutGroup::fitHeight);
  r.AddComponent<HorizontalLayoutGroup>("HorizontalLayoutGroup")
      .Field("padding", &HorizontalLayoutGroup::padding)
      .Field("spacing", &HorizontalLayoutGroup::spacing)
      .Field("align", &HorizontalLayoutGroup::align);
  // The scroll position has no member to bind. Its setter clamps the value to [0, 1] and expresses
  // it by moving the content.
  r.AddComponent<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Property("verticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
  r.AddComponent<Outline>("Outline")
      .Field("effectColor", &Outline::effectColor)
      .Field("effectDistance", &Outline::effectDistance)
      .Field("useGraphicAlpha", &Outline::useGraphicAlpha);

  // Holds the `color` key that Text and Image take over through Base.
  r.AddComponent<Graphic>("Graphic").Field("color", &Graphic::color);
  r.AddComponent<Text>("Text")
      .Base<Graphic>()
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("richText", &Text::richText);
  // The fill amount goes through its setter, so 1.5 in a file is held as 1.
  r.AddComponent<Image>("Image")
      .Base<Graphic>()
      .Field("sprite", &Image::sprite)
      .Property("fillAmount", &Image::SetFillAmount);

  // Holds the `interactable` key shared by the controls below, each of which names it as Base.
  r.AddComponent<Selectable>("Selectable").Field("interactable", &Selectable::interactable);
  r.AddComponent<Button>("Button").Base<Selectable>().Field("onClick", &Button::onClick);
  // The state is written without showing or hiding the check mark; Toggle::Awake does that later,
  // whichever of `isOn` and `graphic` was read first.
  r.AddComponent<Toggle>("Toggle")
      .Base<Selectable>()
      .Field("isOn", &Toggle::isOn_)
      .Field("graphic", &Toggle::graphic)
      .Field("onValueChanged", &Toggle::onValueChanged);
  // Raw members make the order of keys harmless. With `value` 80 read before `maxValue` 100,
  // SetValue would clamp to the default maximum of 1 and lose the 80; the stored 80 is instead
  // fitted to the range when value() is called. Slider::Awake then places the fill.
  r.AddComponent<Slider>("Slider")
      .Base<Selectable>()
      .Field("minValue", &Slider::minValue_)
      .Field("maxValue", &Slider::maxValue_)
      .Field("wholeNumbers", &Slider::wholeNumbers_)
      .Field("value", &Slider::value_)
      .Field("fillRect", &Slider::fillRect)
      .Field("onValueChanged", &Slider::onValueChanged);
  // Options and value are bound as members, so no setter runs between reading one and the other.
  r.AddComponent<Dropdown>("Dropdown")
      .Base<Selectable>()
      .Field("options", &Dropdown::options_)
      .Field("value", &Dropdown::value_)
      .Field("captionText", &Dropdown::captionText)
      .Field("captionImage", &Dropdown::captionImage)
      .Field("onValueChanged", &Dropdown::onValueChanged);
  // Text and limit depend on each other, so both use loaders that share the public setters' code
  // but pass notify as false. A limit read after the text still cuts it: "abcdef" with a limit of
  // 4 ends as "abcd".
  r.AddComponent<InputField>("InputField")
      .Base<Selectable>()
      .Property("text", &InputField::LoadText)
      .Property("characterLimit", &InputField::LoadCharacterLimit)
      .Field("textComponent", &InputField::textComponent)
      .Field("placeholder", &InputField::placeholder)
      .Field("onValueChanged", &InputField::onValueChanged)
      .Field("onEndEdit", &InputField::onEndEdit);
}

}  // namespace hf::engine

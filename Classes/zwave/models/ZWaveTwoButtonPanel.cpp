/*
 * Runs a two-button panel from a Spec, which says which value to set, what each button sends and
 * how the state looks. Taps only send; a report carrying the panel's key goes through readValue
 * into the state and then through updateView to the screen. Start-up takes the same path with the
 * stored value.
 */
#include "zwave/models/ZWaveTwoButtonPanel.h"

#include "ui/base/LayoutValues.h"
#include "zwave/store/ZWaveData.h"

namespace {
const cocos2d::Color3B kLightOn(255, 255, 0);
}  // namespace

cocos2d::ui::Button* ZWaveTwoButtonPanel::makeButton(const std::string& caption, const cocos2d::Vec2& at) {
  auto* button = cocos2d::ui::Button::create(kUnmarked);
  button->setName(caption);
  button->setTitleText(caption);
  button->setTitleFontName(uiFontName);
  button->setTitleFontSize(uiFontSize);
  button->setPosition(at);
  return button;
}

bool ZWaveTwoButtonPanel::initPanel(const Spec& spec, int id) {
  // Stored first, since the tap handlers and updateView read it later.
  spec_ = spec;
  slot.key = spec.key;
  float w = panelWidth();
  setContentSize(cocos2d::Size(w, kHeight));
  image = cocos2d::ui::ImageView::create(spec.startImage);
  image->setName("state");
  image->setPosition(cocos2d::Vec2(150, 100));
  addChild(image);
  // Kept in step with the widget so that setImage can skip a picture already shown.
  shownImage = spec.startImage;
  upper = makeButton(spec.upperCaption, cocos2d::Vec2(w - 150, 150));
  upper->addClickEventListener([this](cocos2d::Ref*) { tapUpper(); });
  addChild(upper);
  lower = makeButton(spec.lowerCaption, cocos2d::Vec2(w - 150, 50));
  lower->addClickEventListener([this](cocos2d::Ref*) { tapLower(); });
  addChild(lower);

  ZWaveDevice device;
  if (!initIdentity(id, &device)) return false;
  readValue(ZWaveData::readClassValue(device.parameters, slot.key.instance, slot.key.classId, slot.key.index));
  updateView();
  return true;
}

// Sets the flag and the slot together so they agree: a byte of 255 gives on with 255 in the slot,
// a true gives on with 1.
void ZWaveTwoButtonPanel::readValue(const Json::Value& value) {
  if (spec_.byteValue) {
    slot.value = valueAsByte(value);
    on = slot.value != 0;
  } else {
    on = valueAsBool(value);
    slot.value = on ? 1 : 0;
  }
}

void ZWaveTwoButtonPanel::setImage(const std::string& file) {
  if (file.empty() || file == shownImage) return;
  image->loadTexture(file);
  shownImage = file;
}

void ZWaveTwoButtonPanel::updateView() {
  if (spec_.tint) {
    image->setColor(on ? kLightOn : cocos2d::Color3B::WHITE);
  } else {
    setImage(on ? spec_.onImage : spec_.offImage);
  }
  // The marked button is the one whose action matches the state: with upperTurnsOn false and the
  // device off, the upper one is marked.
  bool upperMarked = on == spec_.upperTurnsOn;
  shownUpper = upperMarked ? kMarked : kUnmarked;
  shownLower = upperMarked ? kUnmarked : kMarked;
  upper->loadTextureNormal(shownUpper);
  lower->loadTextureNormal(shownLower);
}

cocos2d::Color3B ZWaveTwoButtonPanel::imageTint() const { return image->getColor(); }

void ZWaveTwoButtonPanel::tapUpper() {
  // When upperTurnsOn is false the two values swap, so the upper button sends offValue and the
  // lower one onValue.
  sendSetValue(slot.key, spec_.upperTurnsOn ? spec_.onValue : spec_.offValue,
               spec_.toServer ? kServerTarget : node.addrId);
}

void ZWaveTwoButtonPanel::tapLower() {
  sendSetValue(slot.key, spec_.upperTurnsOn ? spec_.offValue : spec_.onValue,
               spec_.toServer ? kServerTarget : node.addrId);
}

void ZWaveTwoButtonPanel::onEvent(EventCustonServerFrame* frame) {
  if (handleSetReply(frame)) return;
  Json::Value data = nodeReport(frame);
  if (data.isNull()) return;
  if (matchesKey(data, slot.key)) {
    readValue(data["value"]);
    updateView();
    return;
  }
  // Nothing is redrawn after this call, so an override that changes the state with setOn has to
  // call updateView itself.
  onOtherReport(data);
}

// A pressable widget: normal, pressed and disabled images (optionally
// nine-slice) and a title label centred on it. UI thread.
#pragma once

#include <string>

#include "math/Rect.h"
#include "ui/Widget.h"

namespace cocos2d {

// Forward declarations are enough, because this header holds these types by pointer only.
class Label;
class Texture2D;

namespace ui {

// The constructor is protected, so code outside the class hierarchy obtains a button through
// create(). The three state images and the title are members of the button itself, and one flag
// and one rectangle govern nine-slice drawing for all states.
class Button : public Widget {
 public:
  static Button* create();
  static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                        const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
  bool init() override;
  virtual bool init(const std::string& normalImage, const std::string& selectedImage = "",
                    const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
  ~Button() override;

  void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled = "",
                    TextureResType texType = TextureResType::LOCAL);
  void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
  void loadTexturePressed(const std::string& selected, TextureResType texType = TextureResType::LOCAL);
  void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);

  // One rectangle serves all three images. The three per-state setters below forward here, so the
  // last call wins whichever name it used: setting the normal insets and then different pressed
  // ones leaves getCapInsetsNormalRenderer() returning the pressed ones.
  void setCapInsets(const Rect& capInsets);
  void setCapInsetsNormalRenderer(const Rect& capInsets) { setCapInsets(capInsets); }
  void setCapInsetsPressedRenderer(const Rect& capInsets) { setCapInsets(capInsets); }
  void setCapInsetsDisabledRenderer(const Rect& capInsets) { setCapInsets(capInsets); }
  const Rect& getCapInsetsNormalRenderer() const { return capInsets_; }
  virtual void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return scale9_; }
  void setPressedActionEnabled(bool enabled) { pressedActionEnabled_ = enabled; }
  // Growth of the drawn button while pressed without a pressed image (0: none).
  void setZoomScale(float scale) { zoomScale_ = scale; }
  float getZoomScale() const { return zoomScale_; }

  void setTitleText(const std::string& text);
  const std::string& getTitleText() const;
  void setTitleColor(const Color3B& color);
  Color3B getTitleColor() const;
  void setTitleFontSize(float size);
  float getTitleFontSize() const;
  void setTitleFontName(const std::string& fontName);
  const std::string& getTitleFontName() const;
  void setTitleAlignment(TextHAlignment h);
  void setTitleAlignment(TextHAlignment h, TextVAlignment v);
  // Hands out the pointer without adding a reference. The button keeps its own, so a caller must
  // not release the label, and must retain it to use it beyond the button's life.
  Label* getTitleRenderer() const { return title_; }
  Size getNormalTextureSize() const;

  Size getVirtualRendererSize() const override;
  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  std::string getDescription() const override;

 protected:
  Button();
  // Takes the address of a texture pointer, so one routine can fill normal_, pressed_ or
  // disabled_. Each slot owns a reference, so a texture stored there must be counted and the one
  // it replaces given up.
  void setTexture(Texture2D** slot, const std::string& file);
  void onPressStateChangedToNormal() override;
  void onPressStateChangedToPressed() override;

  // A slot is null until an image is put in it. One texture used for two states counts as two
  // references.
  Texture2D* normal_ = nullptr;    // one reference each
  Texture2D* pressed_ = nullptr;
  Texture2D* disabled_ = nullptr;
  Label* title_ = nullptr;         // one reference; drawn by the button
  bool scale9_ = false;
  bool prevIgnoreSize_ = true;
  Rect capInsets_;
  bool pressedActionEnabled_ = true;
  float zoomScale_ = 0.1f;
};

}  // namespace ui
}  // namespace cocos2d

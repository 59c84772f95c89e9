// A container widget: background colour or image (optionally nine-slice),
// clipping of its children, and absolute, vertical, horizontal or relative
// placement of child widgets before each draw. UI thread.
#pragma once

#include <string>

#include "math/Rect.h"
#include "ui/Widget.h"

namespace cocos2d {

class Texture2D;

namespace ui {

// Lets a caller trigger placement without knowing which container it holds.
class LayoutProtocol {
 public:
  virtual ~LayoutProtocol() = default;
  virtual void doLayout() = 0;
};

// Children are placed lazily. Overrides that add, remove or resize mark the layout dirty, and
// visit() does the work before drawing. A new way of changing the children must call
// requestDoLayout() as well, or they keep their old places.
class Layout : public Widget, public LayoutProtocol {
 public:
  // ABSOLUTE leaves children where they were put; each other value selects a manager that
  // positions them.
  enum class Type { ABSOLUTE, VERTICAL, HORIZONTAL, RELATIVE };
  enum class ClippingType { STENCIL, SCISSOR };
  enum class BackGroundColorType { NONE, SOLID, GRADIENT };

  static Layout* create();
  bool init() override;
  ~Layout() override;

  void setBackGroundImage(const std::string& fileName, TextureResType type = TextureResType::LOCAL);
  void setBackGroundImageCapInsets(const Rect& capInsets);
  const Rect& getBackGroundImageCapInsets() const { return backGroundCapInsets_; }
  void setBackGroundImageScale9Enabled(bool enabled);
  bool isBackGroundImageScale9Enabled() const { return backGroundScale9_; }
  void setBackGroundImageOpacity(uint8_t opacity);
  uint8_t getBackGroundImageOpacity() const { return backGroundImageOpacity_; }
  void setBackGroundImageColor(const Color3B& color);
  void removeBackGroundImage();
  Size getBackGroundImageTextureSize() const;

  void setBackGroundColorType(BackGroundColorType type);
  BackGroundColorType getBackGroundColorType() const { return colorType_; }
  void setBackGroundColor(const Color3B& color);
  void setBackGroundColor(const Color3B& start, const Color3B& end);
  const Color3B& getBackGroundColor() const { return color_bg_; }
  // The start colour and the plain colour are the same field. The one-colour setter therefore
  // changes the start colour too and leaves the end colour as it was.
  const Color3B& getBackGroundStartColor() const { return color_bg_; }
  const Color3B& getBackGroundEndColor() const { return endColor_; }
  void setBackGroundColorOpacity(uint8_t opacity);
  uint8_t getBackGroundColorOpacity() const { return colorOpacity_; }
  void setBackGroundColorVector(const Vec2&) {}

  virtual void setClippingEnabled(bool enabled);
  void setClippingType(ClippingType type) { clippingType_ = type; }
  ClippingType getClippingType() const { return clippingType_; }
  bool isClippingEnabled() const { return clippingEnabled_; }
  // Reports the clipping that visit() applies, so both follow the same flag.
  bool clipsChildren() const override { return clippingEnabled_; }

  virtual void setLayoutType(Type type);
  virtual Type getLayoutType() const { return layoutType_; }

  // Every overload is overridden so that no way of adding a child bypasses the request for a new
  // placement.
  void addChild(Node* child) override;
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildren() override;
  void removeAllChildrenWithCleanup(bool cleanup) override;

  // Places the children now (otherwise done before the next draw).
  void forceDoLayout();
  // Cheap to call repeatedly: it only sets a flag, and does nothing when one is already pending.
  void requestDoLayout();
  // Does nothing unless the layout is dirty; forceDoLayout() sets the flag first.
  void doLayout() override;

  // Places the children, then draws background and children, inside a clip to the layout's box
  // when clipping is enabled.
  void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) override;
  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  std::string getDescription() const override;

 protected:
  Layout();
  // A new size can move children, so it counts as a layout change.
  void onSizeChanged() override;
  Color3B color_bg_ = Color3B(255, 255, 255);
  Color3B endColor_ = Color3B(255, 255, 255);
  BackGroundColorType colorType_ = BackGroundColorType::NONE;
  // Multiplied with the widget's displayed opacity when drawn, as is the image opacity below, so
  // 255 means no further fading.
  uint8_t colorOpacity_ = 255;
  // Null when no image is set; draw() then stops after the colour.
  Texture2D* backGround_ = nullptr;  // one reference
  std::string backGroundFile_;
  bool backGroundScale9_ = false;
  Rect backGroundCapInsets_;
  uint8_t backGroundImageOpacity_ = 255;
  Color3B backGroundImageColor_ = Color3B::WHITE;
  bool clippingEnabled_ = false;
  ClippingType clippingType_ = ClippingType::STENCIL;
  Type layoutType_ = Type::ABSOLUTE;
  // Starts true so that the first visit places the children even if nothing has requested it.
  bool layoutDirty_ = true;
};

}  // namespace ui
}  // namespace cocos2d

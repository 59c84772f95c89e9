// The root of a screen's node tree, sized to the window. UI thread.
#pragma once

#include "2d/Node.h"

namespace cocos2d {

class Scene : public Node {
 public:
  static Scene* create();
  static Scene* createWithSize(const Size& size);
  bool init() override;
  virtual bool initWithSize(const Size& size);
  Scene* getScene() const override { return const_cast<Scene*>(this); }
  std::string getDescription() const override;

 protected:
  Scene();
};

}  // namespace cocos2d

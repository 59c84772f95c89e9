// A full-window container node. UI thread.
#pragma once

#include "2d/Node.h"

namespace cocos2d {

class Layer : public Node {
 public:
  CREATE_FUNC(Layer);
  bool init() override;

 protected:
  Layer();
};

}  // namespace cocos2d

// The ui widgets, under cocos2d::ui, as the program includes them.
#pragma once

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/LayoutParameter.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/RelativeLayoutParameter.h"
#include "ui/Text.h"
#include "ui/Widget.h"
#include "ui/EditBox.h"
#include "ui/EditBoxDelegate.h"
#include "ui/ListView.h"
#include "ui/ScrollView.h"
#include "ui/Slider.h"

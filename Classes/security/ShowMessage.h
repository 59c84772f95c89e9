// The security screens' notice: a text in a pop-up with "OK", and what to
// run when it closes, if anything. UI thread only.
#pragma once

#include <string>

#include "ui/dialogs/PopListView.h"

inline void showMessage(const std::string& text, PopListView::CloseCallback onClose = nullptr) {
  PopListView::showMessage(text, "", onClose);
}

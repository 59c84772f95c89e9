// A callback the session store's 0.1 s job runs once its time is up.
// Plain value; only the UI thread handles them.
#pragma once

#include <functional>
#include <string>

struct DelayedCall {
  std::string name;
  std::function<void()> callback;
  float seconds = 0.0f;  // time left
};

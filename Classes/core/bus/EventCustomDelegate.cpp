/*
 * Asserts that the bus no longer lists a receiver being destroyed; with NDEBUG the lookup does not
 * run either.
 */
#include "core/bus/EventCustomDelegate.h"

#include <cassert>

#include "core/bus/EventCustonListenerManager.h"

namespace abm {

EventCustomDelegate::~EventCustomDelegate() {
  assert(!EventCustonListenerManager::isRegisteredAnywhere(this) &&
         "event receiver destroyed while still registered");
}

}  // namespace abm

// Umbrella header of the engine layer: application code includes this one
// file, as it would with the full engine.
#pragma once

#include "base/Log.h"
#include "base/Base64.h"
#include "base/Data.h"
#include "base/UserDefault.h"
#include "platform/FileUtils.h"

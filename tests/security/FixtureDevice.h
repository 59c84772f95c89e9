// The hub of the fixture account that the security and automation screens
// address their requests to.
#pragma once

constexpr int kDevice = 960;

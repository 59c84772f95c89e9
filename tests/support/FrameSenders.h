// Who a frame handed to a screen comes from: the gateway itself, or another
// client of the same account (a number the stand-in's fixture gives it).
#pragma once

constexpr int kServer = -1;
constexpr int kPeer = 901;

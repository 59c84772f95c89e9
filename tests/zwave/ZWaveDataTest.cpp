#include "zwave/ZWaveData.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cocos2d.h"
#include "support/TempDir.h"

TEST(ZWaveData, MissingOrBrokenClassTableDoesNotStopStartUp) {
  testsupport::TempDir dir;
  cocos2d::FileUtils::getInstance()->addSearchPath(dir.path(), true);
  ZWaveData missing;
  EXPECT_FALSE(missing.hasDeviceClasses());

  std::filesystem::create_directories(dir.path() + "/zwave_device/config");
  ASSERT_TRUE(testsupport::writeFile(dir.path() + "/zwave_device/config/device_classes.xml", "<a><b"));
  ZWaveData broken;
  EXPECT_FALSE(broken.hasDeviceClasses());

  ASSERT_TRUE(testsupport::writeFile(dir.path() + "/zwave_device/config/device_classes.xml",
                                     "<DeviceClasses><Basic key=\"0x01\"/><Basic key=\"0x02\"/></DeviceClasses>"));
  ZWaveData loaded;
  EXPECT_EQ(loaded.getDeviceClassCount(), 2);

  EXPECT_EQ(ZWaveData::getShared(), nullptr);
  ZWaveData::setShared(&loaded);
  EXPECT_EQ(ZWaveData::getShared(), &loaded);
  ZWaveData::setShared(nullptr);
}

// Reads a product's configuration parameters (command class 112) from the
// Z-Wave configuration data: the manufacturer table names the product's
// file, the file lists the parameters. Attributes are read by name (the
// free data orders them freely), only <Value> elements are parameters, and
// an index that is not a decimal 0..255 is skipped rather than cut, since
// a cut index would read and write another parameter. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZWaveConfigOption {
  std::string label;
  std::string value;
};

// One configuration value of a product file; texts as the file gives them.
struct ZWaveConfigValue {
  std::string size = "0";
  std::string type;
  std::string genre;
  std::string index;
  uint8_t indexNumber = 0;
  std::string label;
  std::string value;
  std::string readOnly = "false";
  std::string min;
  std::string max;
  std::string help;
  std::string units;
  std::vector<ZWaveConfigOption> items;
};

class ZWaveConfigReader {
 public:
  static constexpr const char* kConfigRoot = "zwave_device/config/";
  static constexpr const char* kManufacturerTable = "zwave_device/config/manufacturer_specific.xml";

  // The product file (relative to kConfigRoot) of the first matching
  // product, or "" when none matches or its path is unsafe. *readable is
  // false when the table itself cannot be parsed.
  static std::string productFile(const std::string& tableXml, uint32_t manufacturerId, uint32_t productType,
                                 uint32_t productId, bool* readable = nullptr);
  // The parameters of a product file, in file order; values without any
  // child element are left out, as are those with an unusable index.
  static std::vector<ZWaveConfigValue> readValues(const std::string& productXml);
  // A path from the table is used only when it stays below the config root.
  static bool isSafePath(const std::string& path);
  // A strict decimal index 0..255.
  static bool parseIndex(const std::string& text, uint8_t* out);
  // Whether a typed number may go to the device: strict decimal, within
  // the value's min..max and within what its byte size holds.
  static bool numberFits(const ZWaveConfigValue& value, const std::string& text);
};

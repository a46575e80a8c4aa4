#pragma once

#include <map>
#include <string>

namespace vesker {

// What the suite tells about the connected phone: key → value, each key once (the first
// value given wins). Read keys: "APPVER", "IMEI", "DEVICE".
using DeviceInfo = std::map<std::string, std::string>;

}  // namespace vesker

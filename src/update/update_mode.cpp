/*
 * Maps the profile's autoset text to an UpdateMode and back. The two are inverse for "0", "1", "2"
 * and "3", and any other text becomes "2" after a round trip.
 */
#include "update/update_mode.h"

namespace vesker {

UpdateMode ParseUpdateMode(const std::string& text) {
    if (text == "0") return UpdateMode::Automatic;
    if (text == "1") return UpdateMode::DownloadThenAsk;
    if (text == "3") return UpdateMode::Manual;
    return UpdateMode::Notify;
}

const char* FormatUpdateMode(UpdateMode mode) {
    switch (mode) {
    case UpdateMode::Automatic: return "0";
    case UpdateMode::DownloadThenAsk: return "1";
    case UpdateMode::Manual: return "3";
    // Notify leaves the switch, so "2" is also what a value outside the enum gets.
    case UpdateMode::Notify: break;
    }
    return "2";
}

}  // namespace vesker

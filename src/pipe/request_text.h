#pragma once

#include <string>
#include <string_view>

#include "stats/device_info.h"

namespace vesker {

// The suite's requests look like a one-member JSON object whose member name is the command,
// e.g. {"DEVICE_INFO":{"IMEI":"1"}}. They are cut at braces, colons, commas and quotes, not
// parsed as JSON: the rules below are what the suite relies on.

// Drops leading and trailing spaces (only spaces; tabs and line ends stay).
std::string TrimSpaces(std::string_view text);

// The member name with its quotes, e.g. "\"UPDATE\""; empty unless the request starts
// (after spaces) with an opening brace.
std::string GetCommandName(std::string_view request);

// The text after the first colon inside the inner object, e.g. {"a":"1"} from
// {"INIT":{"habit":{"a":"1"}}}.
std::string GetCommandArgument(std::string_view request);

// The "key":"value" items of the inner object, split at every comma; a key given twice keeps
// its first value. A request without an inner object gives no pairs. Each key and value is
// cut out and trimmed as above, converted from the locale's character set to UTF-8
// (AnsiToUtf8), then its escapes are decoded (DecodeJsonEscapes), so an escaped quote or comma
// ("x\"y", "A\u002cB") is part of the value, never a cut. Keys and values are UTF-8.
DeviceInfo ParseDeviceInfo(std::string_view request);

// The inside of a JSON string with its escapes decoded: \" \\ \/ \b \f \n \r \t, and \uXXXX
// (a surrogate pair as one character) as UTF-8. An escape that is none of these (\x, \u without
// four hex digits, a surrogate without its partner, a backslash at the end) is kept as it came,
// backslash included, and the text after it is read on as usual: nothing of the text is lost.
std::string DecodeJsonEscapes(std::string_view text);

}  // namespace vesker

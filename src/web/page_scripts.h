#pragma once

#include <string>
#include <string_view>

namespace vesker {

// The text between the quotes of a JavaScript string literal holding `text`: quotes,
// backslashes, line ends and other control characters are escaped, so the text stays one
// string whatever it holds.
std::wstring JsStringContent(std::wstring_view text);

// Calls of the page's script functions; every argument is escaped.
std::wstring ProgressScript(std::wstring_view stage, int percent);  // changeDownProcress('stage','n')
std::wstring PackageTypeScript(std::wstring_view type, std::wstring_view mode);  // setdftype('type','mode')
std::wstring ShowInfoScript(std::wstring_view text);  // showInfo('error','text')
std::wstring UpdateModeScript(std::wstring_view mode);  // showUpdateMode('mode')
std::wstring ChangeVerTextScript(std::wstring_view version, std::wstring_view size, std::wstring_view description);

}  // namespace vesker

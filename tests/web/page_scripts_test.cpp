/*
 * Checks that JsStringContent escapes text for a quoted script literal, and that the script
 * builders put their arguments, escaped, into calls of the page's functions.
 */
#include <gtest/gtest.h>

#include "web/page_scripts.h"

namespace vesker {
namespace {

TEST(PageScriptsTest, StringContentEscapesWhatCouldEndOrBendTheLiteral) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"plain text 1.0", L"plain text 1.0"},
        {L"it's", L"it\\'s"},
        {L"say \"hi\"", L"say \\\"hi\\\""},
        {L"C:\\new", L"C:\\\\new"},
        {L"line\r\nnext\ttab", L"line\\r\\nnext\\ttab"},
        {L"</script><b>", L"\\u003c/script>\\u003cb>"},
        {std::wstring(L"nul\0bell\a", 9), L"nul\\u0000bell\\u0007"},
        {L"sep\u2028para\u2029", L"sep\\u2028para\\u2029"},
        {L"\u4e2d\u6587", L"\u4e2d\u6587"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(JsStringContent(text), escaped);
    }
}

TEST(PageScriptsTest, CallsOfThePageFunctions) {
    EXPECT_EQ(ProgressScript(L"install", 40), L"changeDownProcress('install','40')");
    EXPECT_EQ(PackageTypeScript(L"rar", L""), L"setdftype('rar','')");
    EXPECT_EQ(ShowInfoScript(L"noVersion"), L"showInfo('error','noVersion')");
    // The message is escaped as JsStringContent would escape it, while the fixed 'error' kind
    // stays as it is.
    EXPECT_EQ(ShowInfoScript(L"a'b\\c\n</script>"), L"showInfo('error','a\\'b\\\\c\\n\\u003c/script>')");
    EXPECT_EQ(ChangeVerTextScript(L"2.1", L"1024", L"New"),
              L"changeVerText({'Version':'2.1','Size':'1024','Description':'New'})");
}

}  // namespace
}  // namespace vesker

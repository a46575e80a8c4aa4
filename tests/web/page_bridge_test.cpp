#include <gtest/gtest.h>

#include <memory>

#include "platform/headless_host.h"
#include "web/page_bridge.h"

namespace vesker {
namespace {

// Every page and script is traced once, in order, whichever host shows it and whether or not
// the host has a page yet.
TEST(PageBridgeTest, PagesAndScriptsAreTracedInTheOrderSent) {
    auto host = std::make_shared<platform::HeadlessHost>();
    PageBridge bridge(host, L"/opt/suite/VeskerUpdate/");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(bridge.SetPagePart("package type", L"setdftype('rar','')"));
    bridge.NavigateToPage(L"home.html#/newver");
    bridge.ReportPhaseProgress("download", 1);
    EXPECT_TRUE(bridge.RunPageScript(L"document.title"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "#Dudu#script setdftype('rar','')\n"
              "#Dudu#page newver\n"
              "#Dudu#script changeDownProcress('download','1')\n"
              "#Dudu#script document.title\n");
    EXPECT_EQ(host->CurrentRoute(), "newver");
}

}  // namespace
}  // namespace vesker

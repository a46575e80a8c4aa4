#include "platform/trace.h"

#include <gtest/gtest.h>

namespace vesker::platform {
namespace {

TEST(TraceTest, EachCallIsExactlyOneLine) {
    testing::internal::CaptureStderr();
    Trace("#Dudu#plain");
    Trace("#Dudu#Search response\r\n");
    Trace("#Dudu#unix end\n");
    Trace("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "#Dudu#plain\n#Dudu#Search response\n#Dudu#unix end\n\n");
}

}  // namespace
}  // namespace vesker::platform

#include "net/transfer_settings.h"

#include <gtest/gtest.h>

#include "support/scratch_folder.h"

namespace vesker {
namespace {

using test::ScratchFolder;
using test::WriteTextFile;

// A post always has an end, so a check that is never answered cannot hold later ones back;
// a download is cut only when it stalls.
TEST(TransferSettings, PostsAlwaysEndAndDownloadsEndOnlyWhenStalled) {
    const struct {
        const char* connectTimeout;  // nullptr: no attribute
        long postSeconds;
        long stallSeconds;
    } cases[] = {
        {nullptr, 30, 10}, {"", 30, 10}, {"0", 30, 10}, {"-5", 30, 10}, {"soon", 30, 10}, {"20", 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectTimeout ? c.connectTimeout : "(none)");
        ScratchFolder scratch;
        const std::string attribute = c.connectTimeout ? std::string(" CONNECT_TIMEOUT=\"") + c.connectTimeout + "\"" : "";
        WriteTextFile(scratch / "config.xml", "<rootconfig><http" + attribute + "/></rootconfig>");
        EXPECT_EQ(ReadPostSettings(scratch / "config.xml").timeoutSeconds, c.postSeconds);
        EXPECT_EQ(StallSeconds(ReadDownloadSettings(scratch / "config.xml")), c.stallSeconds);
    }
}

}  // namespace
}  // namespace vesker

#include "net/transfer_settings.h"

#include <gtest/gtest.h>

namespace vesker {
namespace {

// A post always has an end, so a check that is never answered cannot hold later ones back;
// a download is cut only when it stalls.
TEST(TransferSettings, PostsAlwaysEndAndDownloadsEndOnlyWhenStalled) {
    const struct {
        long connectTimeout;
        long postSeconds;
        long stallSeconds;
    } cases[] = {{0, 30, 10}, {-5, 30, 10}, {20, 20, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectTimeout);
        TransferSettings settings;
        settings.connectTimeoutSeconds = c.connectTimeout;
        EXPECT_EQ(PostTimeoutSeconds(settings), c.postSeconds);
        EXPECT_EQ(StallSeconds(settings), c.stallSeconds);
    }
}

}  // namespace
}  // namespace vesker

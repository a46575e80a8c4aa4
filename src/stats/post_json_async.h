#pragma once

#include "net/transfer_settings.h"
#include "stats/json_poster.h"

namespace vesker {

// A poster that hands each post to a line served by two worker threads of its own (started with
// the first posts), which post it with net's PostText on `settings`; the answer is not looked
// at. It returns false and posts nothing when the URL or the
// body is empty. At most 32 posts wait in line; one more drops the oldest waiting post, with the
// trace line "#Dudu#statistics post dropped: queue full". A failure leaves a trace line; when no
// worker runs and none can be started the post is given up ("#Dudu#Post Data Error") and the
// poster returns false. A failed post leaves the trace line "#Dudu#Post Data Error". Copies of the poster share its line; when the last goes, waiting posts are dropped
// and the workers end once their post is over.
JsonPoster JsonPosterFor(TransferSettings settings);

}  // namespace vesker

#pragma once

namespace vesker::platform {

// Gives back what the process holds in memory but will not need for a while, as a resident
// background program does once its window has gone: the free heap goes back to the system,
// and the pages of mapped files (program and library code above all) are let go; they are read
// in again when next used. Nothing the process has written is lost.
void TrimWorkingSet();

}  // namespace vesker::platform

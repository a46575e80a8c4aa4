#pragma once

namespace vesker::platform {

// In a build with LeakSanitizer, looks for leaked memory now, as the end of the process by exit
// would, and ends the process with the sanitizer's report and exit code when there is any; in
// any other build does nothing. For a process that an ending signal stops, which runs no exit
// handlers and so would end unchecked.
void CheckForLeaksBeforeTheEnd();

}  // namespace vesker::platform

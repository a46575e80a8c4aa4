#include "util/program_folder.h"

#include "platform/executable_path.h"
#include "util/text_codec.h"

namespace vesker {

std::wstring GetProgramFolder() { return AnsiToWide(platform::ExecutableFolder()); }

}  // namespace vesker

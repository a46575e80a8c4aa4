// bench-unpack ZIP FOLDER: the updater's unpack stage alone. Extracts ZIP into FOLDER with
// UnpackArchive and prints the entry counts. Exit code 0 when the archive opened, was not
// refused and no entry failed, 1 otherwise, 2 on wrong usage.
#include <cstdio>

#include "archive/archive_unpack.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-unpack ZIP FOLDER\n");
        return 2;
    }
    const vesker::UnpackResult result = vesker::UnpackArchive(argv[1], argv[2]);
    std::printf("opened=%d extracted=%d skipped=%d failed=%d\n", result.opened ? 1 : 0, result.extracted,
                result.skipped, result.failed);
    return result.opened && !result.refused && result.failed == 0 ? 0 : 1;
}

// bench-digest FILE HEX: the updater's package check alone. Exit code 0 when FILE's MD5 is
// HEX (FileMatchesDigest), 1 when it is not or the file cannot be read, 2 on wrong usage.
#include <cstdio>

#include "update/package_digest.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-digest FILE HEX\n");
        return 2;
    }
    if (vesker::FileMatchesDigest(argv[1], argv[2])) return 0;
    std::fprintf(stderr, "bench-digest: %s does not match %s\n", argv[1], argv[2]);
    return 1;
}

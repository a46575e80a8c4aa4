// bench-digest FILE HEX: the updater's package check with an MD5 alone. Exit code 0 when FILE's
// MD5 is HEX (CheckPackage), 1 when it is not or the file cannot be read, 2 on wrong usage.
#include <cstdio>

#include "update/package_checks.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-digest FILE HEX\n");
        return 2;
    }
    vesker::PackageExpectations expected;
    expected.md5 = argv[2];
    const vesker::PackageVerdict verdict = vesker::CheckPackage(argv[1], expected);
    if (verdict.outcome == vesker::PackageVerdict::Outcome::Accepted) return 0;
    std::fprintf(stderr, "bench-digest: %s: %s\n", argv[1], verdict.why.c_str());
    return 1;
}

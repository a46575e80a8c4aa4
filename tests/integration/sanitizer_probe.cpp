// A program with one deliberate fault for each sanitizer check, run by the tests of how a child's
// finding reaches its test.
//   sanitizer-probe FAULT            commits FAULT and ends
//   sanitizer-probe FAULT --serve    announces itself as a server does, and commits FAULT when
//                                    SIGTERM asks it to end
// FAULT: leak, heap-overflow, use-after-free, signed-overflow, or none.
#include <signal.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void* volatile sink = nullptr;

[[gnu::noinline]] void Leak() {
    sink = std::malloc(64);
    sink = nullptr;
}

[[gnu::noinline]] int ReadPastTheEnd() {
    char* volatile block = static_cast<char*>(std::malloc(8));
    const int value = block[8];
    std::free(block);
    return value;
}

[[gnu::noinline]] int ReadAfterFree() {
    char* volatile block = static_cast<char*>(std::malloc(8));
    std::free(block);
    return block[0];
}

[[gnu::noinline]] int OverflowSigned() {
    volatile int largest = INT_MAX;
    return largest + 1;
}

int Commit(std::string_view fault) {
    if (fault == "leak") Leak();
    else if (fault == "heap-overflow") return ReadPastTheEnd() & 1;
    else if (fault == "use-after-free") return ReadAfterFree() & 1;
    else if (fault == "signed-overflow") return OverflowSigned() & 1;
    else if (fault != "none") return 2;
    return 0;
}

void AwaitTermination() {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    std::printf("listening on http://127.0.0.1:9\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&ending, &received);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2 && std::strcmp(argv[2], "--serve") == 0) AwaitTermination();
    return Commit(argv[1]);
}

#pragma once

namespace vesker::test {

// A port of 127.0.0.1 that no one listens on now. Throws std::runtime_error when none is had.
int FreePort();

}  // namespace vesker::test

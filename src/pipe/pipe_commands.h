#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "pipe/pipe_name.h"
#include "pipe/suite_command_target.h"

namespace vesker {

// Answers one request of the suite: "3ks." when the command is known (whatever came of it),
// "not record command!" otherwise. `replyLength` is the reply's length with its terminating
// zero, so the zero is sent too.
//   UPDATE       tells `target` of the check ("M" for "Manual", else "A" for "Auto"), waits,
//                then has it start the update check; without a mode word it does nothing.
//   INIT         has `target` post the payload as the habit statistics when it is longer than
//                4 characters.
//   DEVICE_INFO  has `target` post the launch, sales and update-traffic statistics of the device.
// A null `target` acts on nothing; the replies stay the same. `request` is zero-terminated.
// Runs on the connection's thread; UPDATE blocks it for the pause.
void HandlePipeRequest(const char* request, std::array<char, kPipeBufferSize>& reply, std::uint32_t& replyLength,
                       SuiteCommandTarget* target);

// The pause between UPDATE's notice to the target and the start of the check, 5000 ms unless
// a test shortens it.
void SetUpdateSearchPause(std::chrono::milliseconds pause);

}  // namespace vesker

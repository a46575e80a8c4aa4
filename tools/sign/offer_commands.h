#pragma once

#include <string>
#include <vector>

namespace vesker::sign_tool {

inline constexpr int kFailed = 1;
inline constexpr int kWrongUse = 2;

int Complain(int status, const std::string& message);

// sign-offer PRIVATE_FILE --package FILE --version V [--from V0] [--channel NAME] [--critical]
//            [--rollback] [--valid-days N]: prints the OfferStatement element the answer carries.
int SignOffer(const std::vector<std::string>& arguments);
// verify-offer PUBLIC_KEY ANSWER_FILE [PACKAGE] [--installed V]: the updater's checks of an
// answer, and of a package against it; 0 when they hold, 1 when not.
int VerifyOffer(const std::vector<std::string>& arguments);
// key-id PUBLIC_KEY: the key's short id, as traces and tools name it.
int PrintKeyId(const std::vector<std::string>& arguments);

}  // namespace vesker::sign_tool

#pragma once

#include <optional>
#include <string>

namespace vesker {

// What the machine's administrator decided for every user's updater, in /etc/vesker/policy.xml
// (or the file $VESKER_POLICY names):
//
//   <policy updates="off" channel="beta" targetVersionPrefix="3.2." checkHours="24"/>
//
// Every attribute may be left out. A file that does not parse whole, or holds a value out of
// its range, is ignored as a whole (a trace line says why): half a policy is never applied.
struct AdminPolicy {
    bool updatesOff = false;          // no timed or suite-started check; a person's check ends on "policy"
    std::string channel;              // sent in place of the profile's branch; empty: the branch
    std::string targetVersionPrefix;  // only releases within it are offered; empty: any
    int checkHours = 0;               // the background updater checks again every N hours; 0: not given
};

inline constexpr int kMostCheckHours = 720;

// A number of hours between checks as config.xml's CHECK_HOURS and the policy's checkHours write
// it: a whole number from 1 to kMostCheckHours, nothing else.
std::optional<int> ReadCheckHours(const std::string& text);

// $VESKER_POLICY when set (even empty: no policy), else /etc/vesker/policy.xml.
std::string AdminPolicyPath();

// The policy of `path`; the empty policy when there is no file or it does not hold.
AdminPolicy ReadAdminPolicy(const std::string& path);

}  // namespace vesker

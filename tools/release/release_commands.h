#pragma once

#include <string>
#include <vector>

namespace vesker::release_tool {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;    // the catalogue could not be written
inline constexpr int kWrongUse = 2;  // bad input: the catalogue is unchanged

// Each command takes the words after its name. Changes are made under the catalogue's lock, so
// two runs on one catalogue take turns and neither loses the other's change.
int Init(const std::vector<std::string>& arguments);
int Add(const std::vector<std::string>& arguments);
int AddDifferential(const std::vector<std::string>& arguments);
int Rollout(const std::vector<std::string>& arguments);
int Halt(const std::vector<std::string>& arguments);
int Resume(const std::vector<std::string>& arguments);
int List(const std::vector<std::string>& arguments);
// Prints the field report of the last days (30 unless --days says otherwise), ending today (UTC),
// from the service's store: the SQLite file in its data folder (DIR/data unless --data names
// another), or the PostgreSQL database at --database URL.
int Report(const std::vector<std::string>& arguments);

}  // namespace vesker::release_tool

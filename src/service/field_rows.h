#pragma once

#include <string>

#include "service/field_store.h"

namespace vesker::service {

// What makes a row unfit for the store (a day that is not YYYY-MM-DD, a moment that is not
// YYYY-MM-DDTHH:MM:SSZ, no client); empty for a fit row.
std::string CheckRowProblem(const CheckRow& row);
std::string OutcomeRowProblem(const OutcomeRow& row);

// The UTC day of a moment written YYYY-MM-DDTHH:MM:SSZ.
std::string DayOf(const std::string& utcMoment);

}  // namespace vesker::service

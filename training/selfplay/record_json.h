#pragma once
// One record as the JSON line `curling-selfplay dump` prints.
#include <string>
#include <vector>

#include "training/records/record_format.h"
#include "training/selfplay/policy_mix.h"

namespace selfplay {

// `policies` is the file's parsed MIX; a record whose policy index lies
// outside it names its policy "?".
std::string record_json(const Record& record, const std::vector<PolicyEntry>& policies);

}  // namespace selfplay

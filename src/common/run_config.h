// The configuration's contents and layout, shared by the layers that read,
// count and name by it: the 23 items in file order, two texts and three sets
// of seven.
#pragma once

#include <cstdint>
#include <string>

#include "common/dimensions.h"

namespace td {

inline constexpr const char* kConfigFileName = "TAV_WG_dly_TD_ini.txt";
inline constexpr int kConfigTokenCount = 23;

struct ConditionSet {
  std::int32_t primary_code = 0;
  std::string primary_cmp_text; // "GT" or "LT" as read
  bool primary_gt = false;
  double primary_threshold = 0.0;
  std::string switch_text; // "TRUE" or "FALSE" as read
  bool second_enabled = false;
  std::int32_t secondary_code = 0;
  std::string secondary_cmp_text;
  bool secondary_gt = false;
  double secondary_threshold = 0.0;
  // Catalogue names of the two codes; empty for a code outside 0..9.
  std::string primary_name;
  std::string secondary_name;
};

struct RunConfig {
  std::string data_file;
  std::string prefix;
  ConditionSet sets[kSetCount];
};

// What kind of word item k (1..23) is: a text, an integer or a real number.
enum class ConfigItemKind { text, integer, real };
ConfigItemKind config_item_kind(int k);

// The description of item k (1..23) of the file: "set 2 primary threshold".
std::string config_item_name(int k);

// True when sets a and b count exactly the same days with the same
// exceedances (the secondary fields of a "FALSE" set do not matter).
bool same_conditions(const ConditionSet& a, const ConditionSet& b);

} // namespace td

/*
 * Describes the 23 configuration items by position and compares condition sets. Items 1 and 2 are
 * texts; items 3..23 form three sets of seven, so (k - 3) % 7 picks the item's row in kSetItems
 * and (k - 3) / 7 + 1 its set number.
 */
#include "common/run_config.h"

namespace td {
namespace {

// The seven items of a set, in file order.
struct SetItem {
  ConfigItemKind kind;
  const char* name;
};

constexpr SetItem kSetItems[7] = {
    {ConfigItemKind::integer, "primary code"},     {ConfigItemKind::text, "primary comparison"},
    {ConfigItemKind::real, "primary threshold"},   {ConfigItemKind::text, "second-condition switch"},
    {ConfigItemKind::integer, "secondary code"},   {ConfigItemKind::text, "secondary comparison"},
    {ConfigItemKind::real, "secondary threshold"},
};

} // namespace

// Item 12: (12 - 3) % 7 = 2, the real primary threshold; any k of 2 or less, including 0 and
// negatives, counts as text.
ConfigItemKind config_item_kind(int k) { return k <= 2 ? ConfigItemKind::text : kSetItems[(k - 3) % 7].kind; }

std::string config_item_name(int k) {
  if (k == 1) return "data file name";
  if (k == 2) return "result prefix";
  // A k outside 1..23 gets a plain name instead of indexing past the table.
  if (k < 1 || k > kConfigTokenCount) return "item " + std::to_string(k);
  return "set " + std::to_string((k - 3) / 7 + 1) + " " + kSetItems[(k - 3) % 7].name;
}

bool same_conditions(const ConditionSet& a, const ConditionSet& b) {
  if (a.primary_code != b.primary_code || a.primary_gt != b.primary_gt ||
      a.primary_threshold != b.primary_threshold || a.second_enabled != b.second_enabled)
    return false;
  if (!a.second_enabled) return true;
  return a.secondary_code == b.secondary_code && a.secondary_gt == b.secondary_gt &&
         a.secondary_threshold == b.secondary_threshold;
}

} // namespace td

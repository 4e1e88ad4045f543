/*
 * Checks how `build_result_names` turns a parsed run configuration into six result file names and
 * an owner index per file. Each test writes its configuration as text, and `config` parses it.
 * Sets 1 and 3 may share a file only when their names agree and their conditions, as read, also
 * agree. When sets differ but their names collide, the call returns false and explains why in
 * `clash`.
 */
#include "results/names.h"

#include "config/config.h"

#include <gtest/gtest.h>

#include "text/scanner.h"

namespace td {
namespace {

// Parses the text from memory. The expected 23 tokens are the leading pair plus three sets of
// seven. A failure here is only an EXPECT, so the test still goes on with whatever was read.
RunConfig config(const std::string& text) {
  RunConfig cfg;
  Scanner s;
  scanner_open_memory(s, text);
  const ConfigReport r = read_config(s, cfg);
  scanner_close(s);
  EXPECT_TRUE(r.keywords_ok && r.tokens_read == 23) << text;
  return cfg;
}

TEST(ResultNames, LegacyLayout) {
  const RunConfig cfg =
      config("d ABC 2 GT 30.0 FALSE 0 LT 0.5  2 GT 30 TRUE 0 LT 0.5  1 LT -1.26 TRUE 7 GT 0.25");
  ResultNames names;
  std::string clash;
  ASSERT_TRUE(build_result_names(cfg, names, clash)) << clash;
  // Entries 0–2 are the count files of sets 1–3, and entries 3–5 are their sum files. Thresholds
  // appear with one decimal, so -1.26 becomes -1.3 and 0.25 becomes 0.3. A FALSE set gets no
  // 2nd_cond part.
  const char* const expected[6] = {
      "ABC_Tmax_GT30.0_count_results.csv",
      "ABC_Tmax_GT30.0_count_2nd_cond_RN_LT0.5_results.csv",
      "ABC_Tmin_LT-1.3_count_2nd_cond_diffradt_GT0.3_results.csv",
      "ABC_Tmax_GT30.0_sum_results.csv",
      "ABC_Tmax_GT30.0_sum_2nd_cond_RN_LT0.5_results.csv",
      "ABC_Tmin_LT-1.3_sum_2nd_cond_diffradt_GT0.3_results.csv",
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(names.name[i], expected[i]);
    // No two sets share a name here, so each file owns itself.
    EXPECT_EQ(names.owner[i], i);
  }
}

TEST(ResultNames, SharedNamesNeedTheSameConditions) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    int owner_of_set3;      // of its count file, when ok
    const char* clash_name; // the shared name, when refused
  };
  const Case cases[] = {
      {"identical sets 1 and 3 share files",
       "d P 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30.0 FALSE 0 LT 0.5", true, 0, ""},
      {"FALSE sets differing only in secondary fields share files",
       "d P 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30 FALSE 5 GT 99", true, 0, ""},
      {"30.0 and 30.04 are both named 30.0",
       "d P 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30.04 FALSE 0 LT 0.5", false, -1,
       "P_Tmax_GT30.0_count_results.csv"},
      {"secondary thresholds differing beyond the first decimal",
       "d P 2 GT 30 TRUE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 30 TRUE 0 LT 0.51", false, -1,
       "P_Tmax_GT30.0_count_2nd_cond_RN_LT0.5_results.csv"},
      {"0.0 and -0.0 give different names",
       "d P 2 GT 0 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT -0 FALSE 0 LT 0.5", true, 2, ""},
  };
  for (const Case& c : cases) {
    ResultNames names;
    std::string clash;
    EXPECT_EQ(build_result_names(config(c.text), names, clash), c.ok) << c.what;
    if (c.ok) {
      // An owner of 0 means set 3 writes into set 1's count file. The sum file sits three entries
      // further on.
      EXPECT_EQ(names.owner[2], c.owner_of_set3) << c.what;
      EXPECT_EQ(names.owner[5], c.owner_of_set3 + 3) << c.what;
    } else {
      // Only the first clashing name, the count file, appears in the message.
      EXPECT_EQ(clash, std::string("Error in ini file: sets 1 and 3 differ but both name their results ") +
                           c.clash_name)
          << c.what;
    }
  }
}

} // namespace
} // namespace td

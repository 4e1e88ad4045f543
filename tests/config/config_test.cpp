/*
 * Tests read_config, which reads 23 white-space-separated items into a RunConfig and returns a
 * ConfigReport holding keyword messages, a count of items read, a keywords_ok flag and one fault
 * line. The items are the data file name and the result prefix, then three sets of seven: primary
 * code, comparison and threshold, second-condition switch, then secondary code, comparison and
 * threshold. read_text feeds a string through an in-memory Scanner in chunks of a chosen size, so
 * each case can also be checked with item boundaries falling between reads. read_config_file is
 * checked for a file that cannot be opened.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "text/scanner.h"

namespace td {
namespace {

using namespace std::string_literals;

// A chunk of 1 hands the reader one byte per read, so every item and every CR LF pair is split
// across reads and must still come out the same as with kSourceBytes.
ConfigReport read_text(const std::string& text, RunConfig& cfg, std::size_t chunk = kSourceBytes) {
  Scanner s;
  scanner_open_memory(s, text, chunk);
  ConfigReport r = read_config(s, cfg);
  scanner_close(s);
  return r;
}

std::vector<std::string> lines(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  for (int n : numbers) out.push_back("error on line " + std::to_string(n) + " of ini file");
  return out;
}

// Thresholds are spelled "30", "-.5", "1e1" and "5." so that each spelling is checked as a double.
// Set 3's secondary code 99 is accepted because its switch is FALSE.
const char* const kGood = "data.txt ABC\n"
                          "2 GT 30 FALSE 0 LT 0.5\n"
                          "1 LT -.5 TRUE 9 GT 1e1\n"
                          "0 GT 10.25 FALSE 99 LT 5.\n";

TEST(ReadConfig, ReadsAllFieldsAnyLayout) {
  // One token per line with CR LF, or all on one line, reads the same.
  std::string per_line;
  std::string one_line;
  // per_line replaces every space and newline with CR LF, giving one item per line. one_line
  // replaces the newlines with spaces, putting all 23 items on one line.
  for (const char* p = kGood; *p != '\0'; ++p) {
    per_line += (*p == ' ' || *p == '\n') ? std::string("\r\n") : std::string(1, *p);
    one_line += *p == '\n' ? ' ' : *p;
  }
  for (const std::string& text : {std::string(kGood), per_line, one_line}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, kSourceBytes}) {
      RunConfig cfg;
      const ConfigReport r = read_text(text, cfg, chunk);
      EXPECT_TRUE(r.messages.empty());
      EXPECT_TRUE(r.keywords_ok);
      EXPECT_EQ(r.tokens_read, 23);
      EXPECT_EQ(cfg.data_file, "data.txt");
      EXPECT_EQ(cfg.prefix, "ABC");
      const ConditionSet& s1 = cfg.sets[0];
      EXPECT_EQ(s1.primary_code, 2);
      // Names come from the codes: in this configuration code 2 gives "Tmax", 0 gives "RN" and 9
      // gives "PET". A secondary name is filled in even where the switch is FALSE.
      EXPECT_EQ(s1.primary_name, "Tmax");
      EXPECT_EQ(s1.primary_cmp_text, "GT");
      EXPECT_TRUE(s1.primary_gt);
      EXPECT_EQ(s1.primary_threshold, 30.0); // written without a point
      EXPECT_FALSE(s1.second_enabled);
      EXPECT_EQ(s1.secondary_name, "RN");
      EXPECT_FALSE(s1.secondary_gt);
      EXPECT_EQ(s1.secondary_threshold, 0.5);
      const ConditionSet& s2 = cfg.sets[1];
      EXPECT_FALSE(s2.primary_gt);
      EXPECT_EQ(s2.primary_threshold, -0.5);
      EXPECT_TRUE(s2.second_enabled);
      EXPECT_EQ(s2.secondary_name, "PET");
      EXPECT_EQ(s2.secondary_threshold, 10.0);
      EXPECT_EQ(cfg.sets[2].primary_threshold, 10.25);
      EXPECT_EQ(cfg.sets[2].secondary_code, 99);
      // Code 99 has no name, so the name stays empty. The code itself is still stored as read.
      EXPECT_EQ(cfg.sets[2].secondary_name, "");
      EXPECT_EQ(cfg.sets[2].secondary_threshold, 5.0);
    }
  }
}

TEST(ReadConfig, KeywordMessagesInTheirFixedOrder) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> messages;
    int tokens_read;
  };
  const Case cases[] = {
      {"lower-case comparisons in sets 1 and 3",
       "d p 2 gt 30 FALSE 0 lt 0.5 1 LT 0 FALSE 0 GT 0 2 Gt 25 TRUE 0 lT 0.5", lines({5, 19, 9, 23}), 23},
      {"mixed-case switches", "d p 2 GT 30 True 0 LT 0.5 1 LT 0 true 0 GT 0 2 GT 25 TRUE 0 LT 0.5",
       lines({6, 13}), 23},
      {"sets 1 and 3 primary, set 2 switch",
       "d p 2 XX 30 FALSE 0 LT 0.5 1 LT 0 maybe 0 GT 0 2 GTE 25 TRUE 0 LT 0.5", lines({5, 19, 13}), 23},
      {"a FALSE set still checks its secondary comparison",
       "d p 2 GT 30 FALSE 0 EQ 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 FALSE 0 LT 0.5", lines({9}), 23},
      {"only 21 tokens", "d p 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0", lines({23}), 21},
      // 2.5 reads as 2, ".5" becomes the comparison, and the comparison word
      // "GT" is then not a number: reading stops and every later keyword reports.
      {"a code written 2.5", "d p 2.5 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5",
       lines({5, 12, 19, 9, 16, 23, 6, 13, 20}), 4},
      {"empty file", "", lines({5, 12, 19, 9, 16, 23, 6, 13, 20}), 0},
      {"last threshold not a number",
       "d p 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT nan",
       {},
       22},
      {"anything after the 23rd token is ignored",
       "d p 2 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5 junk 1 2",
       {},
       23},
  };
  // keywords_ok is expected to be true exactly when no keyword message is listed.
  for (const Case& c : cases) {
    RunConfig cfg;
    const ConfigReport r = read_text(c.text, cfg);
    EXPECT_EQ(r.messages, c.messages) << c.what;
    EXPECT_EQ(r.tokens_read, c.tokens_read) << c.what;
    EXPECT_EQ(r.keywords_ok, c.messages.empty()) << c.what;
  }
}

// Here "2.5" is read as 2, and ".5" fills the comparison slot. Reading then stops at "GT", which
// is not a number for the threshold. Fields read before the stop keep their values. Fields after
// it stay empty.
TEST(ReadConfig, StopsForGoodAndKeepsWhatWasRead) {
  RunConfig cfg;
  const ConfigReport r =
      read_text("d p 2.5 GT 30 FALSE 0 LT 0.5 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5", cfg);
  EXPECT_EQ(cfg.sets[0].primary_code, 2);
  EXPECT_EQ(cfg.sets[0].primary_cmp_text, ".5");
  EXPECT_EQ(cfg.sets[0].switch_text, "");
  EXPECT_EQ(cfg.sets[2].secondary_cmp_text, "");
}

// After the fixed lines, one line of our own names the first item that went
// wrong in file order, with the word as it stands.
TEST(ReadConfig, OneLineNamesTheFirstThingThatWentWrong) {
  // sets2and3 stops before set 3's secondary threshold, which is item 23, so each case appends its
  // own last item. Appending nothing leaves 22 items.
  const std::string sets2and3 = " 1 LT 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT ";
  const struct {
    const char* what;
    std::string text;
    // An empty fault means the configuration is usable. In these cases "Error reading ini file"
    // heads an item that could not be read: missing, not a number, out of range, too long, or not
    // text. "Error in ini file" heads an item that was read but has a wrong value or form. A hint
    // may follow after "; ", pointing at the item that shows a comment, a name or a separator.
    std::string fault;
  } cases[] = {
      {"a usable configuration", kGood, ""},
      {"a number and a word that follows it at once, read as two items",
       "d p 2GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5", ""},
      {"a decimal comma in the last threshold", "d p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0,5",
       "Error in ini file: set 3 secondary threshold (item 23 of 23) holds a decimal comma: \"0,5\""},
      {"a letter O for a zero in the last threshold", "d p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "2O",
       "Error in ini file: set 3 secondary threshold (item 23 of 23) is a number only in part: \"2O\""},
      {"the last threshold is not a number", "d p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "nan",
       "Error reading ini file: set 3 secondary threshold (item 23 of 23) is not a number: found \"nan\""},
      // ",5" becomes the switch and shifts every later item.
      {"a decimal comma in set 1", "d p 2 GT 30,5 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error in ini file: set 1 primary threshold (item 5 of 23) holds a decimal comma: \"30,5\""},
      {"a code written 2.5", "d p 2.5 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error in ini file: set 1 primary code (item 3 of 23) is not a whole number: \"2.5\""},
      {"a keyword in lower case", "d p 2 GT 30 FALSE 0 LT 0.5 1 lt 0 FALSE 0 GT 0 2 GT 25 True 0 LT 0.5",
       "Error in ini file: set 2 primary comparison (item 11 of 23) is \"lt\", not GT or LT"},
      {"a switch", "d p 2 GT 30 yes 0 LT 0.5" + sets2and3 + "0.5",
       "Error in ini file: set 1 second-condition switch (item 6 of 23) is \"yes\", not TRUE or FALSE"},
      {"the file ends early", "d p 2 GT 30 FALSE 0 LT 0.5" + sets2and3,
       "Error reading ini file: set 3 secondary threshold (item 23 of 23) is missing: the file ends after 22 "
       "items"},
      {"an empty file", " \r\n",
       "Error reading ini file: data file name (item 1 of 23) is missing: the file holds no items"},
      {"a comment line at the top", "# thresholds for the\nd p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found \"for\"; the file "
       "holds no comments (item 1 is \"#\")"},
      {"a comment after the prefix", "d p #sets\n2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found \"#sets\"; the file "
       "holds no comments"},
      {"a primary code out of range", "d p 12 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error in ini file: set 1 primary code (item 3 of 23) is 12, not a variable code (0 to 9)"},
      // Set 1's secondary code is not used: its switch is FALSE.
      {"a secondary code out of range where it is used",
       "d p 2 GT 30 FALSE 99 LT 0.5 1 LT 0 TRUE -1 GT 0 2 GT 25 TRUE 0 LT 0.5",
       "Error in ini file: set 2 secondary code (item 14 of 23) is -1, not a variable code (0 to 9)"},
      {"a word longer than any path", "d " + std::string(5000, 'p') + " 2 GT",
       "Error reading ini file: result prefix (item 2 of 23) is longer than 4096 bytes: \"" +
           std::string(40, 'p') + "\""},
      {"bytes that cannot be shown",
       "d p 2 GT 30 FALSE 0 LT 0.5 1 \x1b[2J 0 FALSE 0 GT 0 2 GT 25 TRUE 0 LT 0.5",
       "Error in ini file: set 2 primary comparison (item 11 of 23) is \"\\x1b[2J\", not GT or LT"},
      {"a threshold too large for a double", "d p 2 GT 1e999 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error reading ini file: set 1 primary threshold (item 5 of 23) is out of range: found \"1e999\""},
      {"a code too large for an integer", "d p 99999999999 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error reading ini file: set 1 primary code (item 3 of 23) is out of range: found \"99999999999\""},
      {"a file of one item", "d",
       "Error reading ini file: result prefix (item 2 of 23) is missing: the file ends after 1 item"},
      // Comments as other configuration files write them.
      {"a comment line in the style of an ini file",
       "; thresholds for the\nd p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found \"for\"; the file "
       "holds no comments (item 1 is \";\")"},
      {"a comment line in the style of C++",
       "// thresholds for the\nd p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found \"for\"; the file "
       "holds no comments (item 1 is \"//\")"},
      // Names written before the values, as other configuration files have them.
      {"names and equal signs", "data_file = d\nprefix = p\n",
       "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found \"d\"; the file "
       "holds "
       "the values alone, without names (item 2 is \"=\")"},
      {"a section and a name", "[thresholds]\ndata=d\n",
       "Error reading ini file: set 1 primary code (item 3 of 23) is missing: the file ends after 2 items; "
       "the "
       "file holds the values alone, without names (item 2 is \"data=d\")"},
      // Items apart with commas or semicolons, as in a line of a spreadsheet.
      {"items separated by commas", "d,p,2,GT,30",
       "Error reading ini file: result prefix (item 2 of 23) is missing: the file ends after 1 item; items "
       "are "
       "separated by white space, not by commas (item 1 is \"d,p,2,GT,30\")"},
      {"items separated by semicolons and spaces", "d; p; 2; GT 30",
       "Error in ini file: set 1 primary code (item 3 of 23) is a number only in part: \"2;\"; items are "
       "separated by white space, not by semicolons (item 2 is \"p;\")"},
      {"a data file name that holds a comma", "a,b p 2 gt 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error in ini file: set 1 primary comparison (item 4 of 23) is \"gt\", not GT or LT"},
      {"a data file name that holds an equal sign", "a=b p 2 gt 30 FALSE 0 LT 0.5" + sets2and3 + "0.5",
       "Error in ini file: set 1 primary comparison (item 4 of 23) is \"gt\", not GT or LT"},
      // A file that is not text is said to be so, wherever reading stops.
      {"NUL bytes", "d\0\0\0\0 p 2 GT"s,
       "Error reading ini file: the file is not text: data file name (item 1 of 23) holds "
       "\"d\\x00\\x00\\x00\\x00\""},
      {"a NUL byte after the last threshold", "d p 2 GT 30 FALSE 0 LT 0.5" + sets2and3 + "0.5\0"s,
       "Error reading ini file: the file is not text: set 3 secondary threshold (item 23 of 23) holds "
       "\"0.5\\x00\""},
      {"UTF-16 with its byte order mark",
       "\xFF\xFE"
       "d\0 \0p\0 \0002\0"s,
       "Error reading ini file: the file is UTF-16 text; save it as UTF-8 or ASCII"},
      {"UTF-16, big-endian", "\xFE\xFF\0d\0 \0p\0 \0002"s,
       "Error reading ini file: the file is UTF-16 text; save it as UTF-8 or ASCII"},
      // Only at the very start is a byte order mark skipped.
      {"a byte order mark at the start", "\xEF\xBB\xBF" + std::string(kGood), ""},
      {"a byte order mark before an item",
       "d p \xEF\xBB\xBF"
       "2 GT 30 FALSE 0 LT 0.5" +
           sets2and3 + "0.5",
       "Error reading ini file: set 1 primary code (item 3 of 23) is not a number: found "
       "\"\\xef\\xbb\\xbf"
       "2\""},
  };
  // Each case is read both byte by byte and in full chunks, and must give the same fault. Whenever
  // any keyword message appears, a fault line must appear as well.
  for (const auto& c : cases) {
    for (std::size_t chunk : {std::size_t{1}, kSourceBytes}) {
      RunConfig cfg;
      const ConfigReport r = read_text(c.text, cfg, chunk);
      EXPECT_EQ(r.fault, c.fault) << c.what;
      if (!r.messages.empty()) {
        EXPECT_NE(r.fault, "") << c.what;
      }
    }
  }
  // A leading byte order mark is skipped, so it does not become part of the data file name.
  RunConfig cfg;
  const ConfigReport r = read_text("\xEF\xBB\xBF" + std::string(kGood), cfg);
  EXPECT_EQ(cfg.data_file, "data.txt");
}

// An unopenable file gives "Error opening ini file" followed by all nine keyword messages in the
// fixed order. The fault line adds the path and the reason.
TEST(ReadConfig, MissingFileReportsOpeningThenAllNine) {
  RunConfig cfg;
  const ConfigReport r = read_config_file("/nonexistent/TAV_WG_dly_TD_ini.txt", cfg);
  std::vector<std::string> expected = {"Error opening ini file"};
  for (const std::string& l : lines({5, 12, 19, 9, 16, 23, 6, 13, 20})) expected.push_back(l);
  EXPECT_EQ(r.messages, expected);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.fault, "Error opening ini file /nonexistent/TAV_WG_dly_TD_ini.txt: No such file or directory");
}

// The working directory in the line stays within the line's length, with
// its bytes escaped.
TEST(ReadConfig, AMissingFileNamesALongDirectoryWithinOneLine) {
  // Four nested names of 200 'd' bytes plus ESC make a working directory of over 800 bytes. The
  // fault line must still fit in 300 bytes: it shortens the directory with "...", keeps its end,
  // and escapes ESC as \x1b.
  testing_support::ScratchDir base;
  std::filesystem::path dir = base.path;
  for (int i = 0; i < 4; ++i) dir /= std::string(200, 'd') + "\x1b";
  std::filesystem::create_directories(dir);
  const auto here = std::filesystem::current_path();
  // The working directory belongs to the whole process. It is restored right after the call, so
  // the checks and later tests run from the original directory.
  std::filesystem::current_path(dir);
  RunConfig cfg;
  // kConfigFileName is relative, so the fault names both the file and the directory it was looked
  // for in.
  const ConfigReport r = read_config_file(kConfigFileName, cfg);
  std::filesystem::current_path(here);
  EXPECT_LE(r.fault.size(), 300u);
  EXPECT_TRUE(r.fault.starts_with("Error opening ini file TAV_WG_dly_TD_ini.txt in /")) << r.fault;
  EXPECT_TRUE(r.fault.ends_with("dd\\x1b: No such file or directory")) << r.fault;
  EXPECT_NE(r.fault.find("..."), std::string::npos) << r.fault;
}

} // namespace
} // namespace td

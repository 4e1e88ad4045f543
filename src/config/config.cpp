#include "config/config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/catalogue.h"
#include "common/console.h"
#include "text/scanner.h"

namespace td {
namespace {

using Kind = ConfigItemKind;

// The working directory in the line of a configuration that cannot be
// opened: the name, the directory and the reason stay within one line.
constexpr std::size_t kOpenDirMax = 160;

Kind item_kind(int k) { return config_item_kind(k); }

void* item_target(RunConfig& cfg, int k) {
  if (k == 1) return &cfg.data_file;
  if (k == 2) return &cfg.prefix;
  ConditionSet& set = cfg.sets[(k - 3) / 7];
  switch ((k - 3) % 7) {
  case 0: return &set.primary_code;
  case 1: return &set.primary_cmp_text;
  case 2: return &set.primary_threshold;
  case 3: return &set.switch_text;
  case 4: return &set.secondary_code;
  case 5: return &set.secondary_cmp_text;
  default: return &set.secondary_threshold;
  }
}

// The line numbers of the messages are fixed texts of the legacy program: a
// set's primary comparison reports line 5, its switch line 6 and its
// secondary comparison line 9, plus 7 for set 2 and plus 14 for set 3.
std::string line_message(int line) { return "error on line " + std::to_string(line) + " of ini file"; }

bool check_comparison(const std::string& text, bool& gt) {
  if (text == "GT") {
    gt = true;
    return true;
  }
  if (text == "LT") {
    gt = false;
    return true;
  }
  return false;
}

bool check_switch(const std::string& text, bool& enabled) {
  if (text == "TRUE") {
    enabled = true;
    return true;
  }
  if (text == "FALSE") {
    enabled = false;
    return true;
  }
  return false;
}

void check_keywords(RunConfig& cfg, ConfigReport& r) {
  r.keywords_ok = true;
  for (int k = 0; k < kSetCount; ++k)
    if (!check_comparison(cfg.sets[k].primary_cmp_text, cfg.sets[k].primary_gt)) {
      r.messages.push_back(line_message(5 + 7 * k));
      r.keywords_ok = false;
    }
  for (int k = 0; k < kSetCount; ++k)
    if (!check_comparison(cfg.sets[k].secondary_cmp_text, cfg.sets[k].secondary_gt)) {
      r.messages.push_back(line_message(9 + 7 * k));
      r.keywords_ok = false;
    }
  for (int k = 0; k < kSetCount; ++k)
    if (!check_switch(cfg.sets[k].switch_text, cfg.sets[k].second_enabled)) {
      r.messages.push_back(line_message(6 + 7 * k));
      r.keywords_ok = false;
    }
}

void look_up_names(RunConfig& cfg) {
  for (ConditionSet& set : cfg.sets) {
    const char* n1 = variable_name(set.primary_code);
    const char* n2 = variable_name(set.secondary_code);
    set.primary_name = n1 != nullptr ? n1 : "";
    set.secondary_name = n2 != nullptr ? n2 : "";
  }
}

// "set 1 primary threshold (item 5 of 23)"
std::string item_text(int k) {
  return config_item_name(k) + " (item " + std::to_string(k) + " of " + std::to_string(kConfigTokenCount) +
         ")";
}

std::string quoted(const std::string& word) { return "\"" + shown_word(word) + "\""; }

// What went wrong at one item, as the line will say it.
struct ItemFault {
  int item = 0; // 0: nothing
  std::string text;
};

ItemFault earlier(const ItemFault& a, const ItemFault& b) {
  if (a.item == 0) return b;
  return b.item != 0 && b.item < a.item ? b : a;
}

void note(ItemFault& f, int item, std::string text) {
  if (f.item != 0) return;
  f.item = item;
  f.text = std::move(text);
}

// A number item whose word goes on after the number: the stream reads the
// rest as the next item, which is harmless only where it is what the next
// item would have been anyway.
std::string split_text(int k, const std::string& word, std::size_t number_len) {
  if (number_len + 1 < word.size() && word[number_len] == ',' && word[number_len + 1] >= '0' &&
      word[number_len + 1] <= '9')
    return "Error in ini file: " + item_text(k) + " holds a decimal comma: " + quoted(word);
  if (item_kind(k) == Kind::integer && word[number_len] == '.')
    return "Error in ini file: " + item_text(k) + " is not a whole number: " + quoted(word);
  return "Error in ini file: " + item_text(k) + " is a number only in part: " + quoted(word);
}

// Keyword items in file order, with their check.
void keyword_faults(RunConfig& cfg, int read, ItemFault& f) {
  for (int k = 3; k <= read && k <= kConfigTokenCount; ++k) {
    const int at = (k - 3) % 7;
    if (at != 1 && at != 3 && at != 5) continue;
    const std::string& word = *static_cast<const std::string*>(item_target(cfg, k));
    bool unused = false;
    if (at == 3 ? check_switch(word, unused) : check_comparison(word, unused)) continue;
    note(f, k,
         "Error in ini file: " + item_text(k) + " is " + quoted(word) +
             (at == 3 ? ", not TRUE or FALSE" : ", not GT or LT"));
    return;
  }
}

// Codes outside 0..9 where they are used: the primary code, and the
// secondary code of a set whose switch is "TRUE".
void code_faults(const RunConfig& cfg, ItemFault& f) {
  for (int k = 0; k < kSetCount; ++k) {
    const ConditionSet& set = cfg.sets[k];
    const int first = 3 + 7 * k;
    if (!is_variable_code(set.primary_code))
      note(f, first,
           "Error in ini file: " + item_text(first) + " is " + std::to_string(set.primary_code) +
               ", not a variable code (0 to 9)");
    if (set.second_enabled && !is_variable_code(set.secondary_code))
      note(f, first + 4,
           "Error in ini file: " + item_text(first + 4) + " is " + std::to_string(set.secondary_code) +
               ", not a variable code (0 to 9)");
  }
}

// A word that starts a comment in the files people are used to: '#', and
// ';' or "//" as in other configuration files (a data file name may begin
// with "//", a path).
bool starts_comment(const std::string& word, int k) {
  return word.starts_with('#') || word.starts_with(';') || word == "//" || (k != 1 && word.starts_with("//"));
}

// The separator of a word that holds several items, as a line of
// comma-separated values does: ';' anywhere, or ',' at the end or before
// anything but a digit (a decimal comma is followed by one); in the data
// file name, which may hold either, only where it holds two. 0 for none.
char separator(const std::string& word, int k) {
  if (k == 1 && std::count_if(word.begin(), word.end(), [](char c) { return c == ',' || c == ';'; }) < 2)
    return 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == ';' && (k == 1 || i > 0)) return ';';
    if (word[i] == ',' && (i + 1 == word.size() || word[i + 1] < '0' || word[i + 1] > '9' || k == 1))
      return ',';
  }
  return 0;
}

// A NUL byte does not stand in a text file (other control bytes may be a
// slip of the keyboard, and are shown as the word they stand in).
bool holds_nul(const std::string& word) { return word.find('\0') != std::string::npos; }

// What reading the items found on the way.
struct Reading {
  ItemFault stop;          // where reading stopped
  ItemFault split;         // the first number only in part
  bool last_split = false; // the 23rd item is one
  int comment = 0;         // the first item whose word starts a comment
  std::string comment_word;
  int named = 0; // the first item whose word holds '=', as in "prefix = R"
  std::string named_word;
  int separated = 0; // the first item whose word holds items apart with ',' or ';'
  char separator = 0;
  std::string separated_word;
  int binary = 0; // the first item whose word holds a NUL byte
  std::string binary_word;
  bool utf16 = false; // the file starts with a UTF-16 byte order mark
  int error = 0;      // errno of a failed read
};

// Notes the first comment, name and NUL byte among the words read.
void look_at_word(Reading& reading, int k, const std::string& word) {
  if (reading.comment == 0 && starts_comment(word, k)) {
    reading.comment = k;
    reading.comment_word = word;
  }
  // A data file name may hold '=' (and is followed by one that holds it too).
  if (reading.named == 0 && k != 1 && word.find('=') != std::string::npos) {
    reading.named = k;
    reading.named_word = word;
  }
  if (reading.binary == 0 && holds_nul(word)) {
    reading.binary = k;
    reading.binary_word = word;
  }
  if (reading.separated == 0) {
    reading.separator = separator(word, k);
    if (reading.separator != 0) {
      reading.separated = k;
      reading.separated_word = word;
    }
  }
}

// The line of the item where reading stopped with `st`.
std::string stop_text(const Scanner& s, ScanStatus st, int k, const std::string& word) {
  switch (st) {
  case ScanStatus::io_error: return std::string("Error reading ini file: ") + std::strerror(s.src.error);
  case ScanStatus::not_number:
    return "Error reading ini file: " + item_text(k) +
           (s.out_of_range ? " is out of range: found " : " is not a number: found ") + quoted(word);
  case ScanStatus::too_long:
    return "Error reading ini file: " + item_text(k) + " is longer than " + std::to_string(kConfigWordMax) +
           " bytes: " + quoted(word);
  default:
    return "Error reading ini file: " + item_text(k) +
           (k == 1 ? std::string(" is missing: the file holds no items")
                   : " is missing: the file ends after " + std::to_string(k - 1) +
                         (k == 2 ? " item" : " items"));
  }
}

// Reads item k into its field; false where reading stops there.
bool read_item(Scanner& s, RunConfig& cfg, int k, Reading& reading) {
  void* target = item_target(cfg, k);
  ScanStatus st = ScanStatus::ok;
  switch (item_kind(k)) {
  case Kind::text: st = scan_word(s, *static_cast<std::string*>(target), kConfigWordMax); break;
  case Kind::integer: st = scan_int(s, *static_cast<std::int32_t*>(target)); break;
  case Kind::real: st = scan_double(s, *static_cast<double*>(target)); break;
  }
  if (st == ScanStatus::ok && item_kind(k) != Kind::text) {
    std::size_t n = 0;
    const std::string word = scanner_number_word(s, Scanner::kBadTokenMax, n);
    if (!word.empty()) {
      note(reading.split, k, split_text(k, word, n));
      reading.last_split = k == kConfigTokenCount;
      look_at_word(reading, k, word);
    }
  }
  // The word as it stands: a text item's, or the one where a number was wanted.
  std::string word;
  if (item_kind(k) == Kind::text && (st == ScanStatus::ok || st == ScanStatus::too_long))
    word = *static_cast<std::string*>(target);
  else if (st == ScanStatus::not_number)
    word.assign(s.bad, s.bad_len);
  look_at_word(reading, k, word);
  if (st == ScanStatus::ok) return true;
  if (st == ScanStatus::io_error) reading.error = s.src.error;
  note(reading.stop, k, stop_text(s, st, k, word));
  return false;
}

// The line that names the first thing that went wrong, in file order; empty
// when the configuration can be used. A number only in part is a fault
// where the 23rd item is one, or where something after it went wrong (its
// rest shifted the items); elsewhere the stream reads it as it reads numbers.
std::string first_fault(RunConfig& cfg, int read, const Reading& reading) {
  ItemFault fault = reading.stop;
  ItemFault other; // read items only: all stand before a stop
  keyword_faults(cfg, read, other);
  fault = earlier(fault, other);
  if (read == kConfigTokenCount) {
    other = {};
    code_faults(cfg, other);
    fault = earlier(fault, other);
    if (reading.last_split) fault = earlier(fault, reading.split);
  }
  const ItemFault& split = reading.split;
  if (fault.item != 0 && split.item != 0 && split.item <= fault.item) fault = split;
  if (fault.item == 0) return {};
  // A file that is not text goes wrong everywhere: say what it is instead.
  if (reading.utf16) return "Error reading ini file: the file is UTF-16 text; save it as UTF-8 or ASCII";
  if (reading.binary != 0 && reading.binary <= fault.item)
    return "Error reading ini file: the file is not text: " + item_text(reading.binary) + " holds " +
           quoted(reading.binary_word);
  std::string line = fault.text;
  if (reading.comment != 0 && reading.comment <= fault.item) {
    line += "; the file holds no comments";
    if (reading.comment != fault.item)
      line += " (item " + std::to_string(reading.comment) + " is " + quoted(reading.comment_word) + ")";
  } else if (reading.named != 0 && reading.named <= fault.item) {
    line += "; the file holds the values alone, without names";
    if (reading.named != fault.item)
      line += " (item " + std::to_string(reading.named) + " is " + quoted(reading.named_word) + ")";
  } else if (reading.separated != 0 && reading.separated <= fault.item) {
    line += reading.separator == ',' ? "; items are separated by white space, not by commas"
                                     : "; items are separated by white space, not by semicolons";
    if (reading.separated != fault.item)
      line += " (item " + std::to_string(reading.separated) + " is " + quoted(reading.separated_word) + ")";
  }
  return line;
}

// Skips a UTF-8 byte order mark at the very start, as editors on some
// systems write one; nowhere else is it special. True where the file starts
// with a UTF-16 one instead (an editor's "Unicode"), which is only told.
bool skip_byte_order_mark(Scanner& s) {
  ByteSource& src = s.src;
  if (source_available(src) < 3 && !src.eof) (void)source_fill(src, 3);
  if (source_available(src) >= 3 && std::memcmp(source_data(src), "\xEF\xBB\xBF", 3) == 0)
    source_consume(src, 3);
  return source_available(src) >= 2 && (std::memcmp(source_data(src), "\xFF\xFE", 2) == 0 ||
                                        std::memcmp(source_data(src), "\xFE\xFF", 2) == 0);
}

// The entry of the directory of a missing file that was most likely meant:
// the name in other letter case, or with more after its stem. The first such
// name in byte order; empty where there is none.
std::string near_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string dir = slash == nullptr
                              ? std::string(".")
                              : std::string(path, slash == path ? 1 : static_cast<std::size_t>(slash - path));
  const char* base = slash == nullptr ? path : slash + 1;
  const std::size_t len = std::strlen(base);
  const char* dot = std::strrchr(base, '.');
  const std::size_t stem = dot == nullptr || dot == base ? len : static_cast<std::size_t>(dot - base);
  // A stem of a few letters says too little: then the whole name must stand
  // at the start of the entry.
  const std::size_t prefix = stem >= 4 ? stem : len;
  if (len == 0) return {};
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, base) == 0 || ::strncasecmp(name, base, prefix) != 0) continue;
    if (best.empty() || best > name) best = name;
  }
  ::closedir(d);
  return best;
}

// The line of a configuration that cannot be opened: its name, the working
// directory for a relative name, the reason, and a name that was likely meant.
std::string open_fault(const char* path, int error) {
  std::string line = "Error opening ini file " + shown_name(path, kShownWordMax * 2);
  if (path[0] != '/') {
    char dir[4097];
    line += " in " + (::getcwd(dir, sizeof dir) != nullptr ? shown_name(dir, kOpenDirMax)
                                                           : std::string("the working directory"));
  }
  line += std::string(": ") + std::strerror(error);
  if (error != ENOENT) return line;
  return line + missing_file_hint(path, kConsoleLineMax - line.size());
}

} // namespace

std::string missing_file_hint(const char* path, std::size_t room) {
  static constexpr std::string_view kLink = " (it is a symbolic link to a missing file)";
  static constexpr std::string_view kHint = " (the directory holds \"\")";
  struct stat st {};
  if (::lstat(path, &st) == 0) return room >= kLink.size() ? std::string(kLink) : std::string();
  if (room < kHint.size() + 10) return {};
  const std::string near = near_name(path);
  if (near.empty()) return {};
  return " (the directory holds \"" + shown_name(near, room - kHint.size()) + "\")";
}

ConfigReport read_config(Scanner& s, RunConfig& cfg) {
  ConfigReport r;
  r.opened = true;
  Reading reading;
  reading.utf16 = skip_byte_order_mark(s);
  for (int k = 1; k <= kConfigTokenCount && read_item(s, cfg, k, reading); ++k) r.tokens_read = k;
  r.error = reading.error;
  // Items after a stop are not read: texts are empty, numbers keep no value
  // (here they are zero, and nothing runs with them).
  for (int k = r.tokens_read + 1; k <= kConfigTokenCount; ++k) {
    void* target = item_target(cfg, k);
    switch (item_kind(k)) {
    case Kind::text: static_cast<std::string*>(target)->clear(); break;
    case Kind::integer: *static_cast<std::int32_t*>(target) = 0; break;
    case Kind::real: *static_cast<double*>(target) = 0.0; break;
    }
  }
  look_up_names(cfg);
  check_keywords(cfg, r);
  r.fault = first_fault(cfg, r.tokens_read, reading);
  return r;
}

ConfigReport read_config_file(const char* path, RunConfig& cfg) {
  Scanner s;
  if (!scanner_open_file(s, path)) {
    ConfigReport r;
    r.error = s.src.error;
    cfg = RunConfig{};
    r.messages.push_back("Error opening ini file");
    look_up_names(cfg);
    check_keywords(cfg, r);
    r.fault = open_fault(path, r.error);
    return r;
  }
  ConfigReport r = read_config(s, cfg);
  scanner_close(s);
  return r;
}

} // namespace td

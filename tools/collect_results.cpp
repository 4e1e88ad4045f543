// td-collect-results: the result files of many working directories as two
// plain CSV tables, for pandas, R or a spreadsheet.
//
//   td-collect-results [-o OUT] [LIST]
//
// LIST (standard input when not given) names the directories, one a line;
// blank lines are skipped, a CR before a line end is dropped, and a last
// line without a line end counts. Writes
//   OUT-values.csv     ensemble,set,condition,tally,run,month,value
//                      one row per value of the six result files, the value
//                      copied as the file writes it;
//   OUT-ensembles.csv  ensemble,state,status,version,host,start,end,
//                      data_file,data_sha256,config_sha256,task
//                      one row per directory: its state (done, failed,
//                      incomplete, never ran) and its run record.
// OUT defaults to "results". Each directory's configuration names its six
// files, so a set whose conditions equal an earlier set's (and whose file
// the detector shares) still gets its rows.
// Exit status: 0 every directory has whole results, 1 some have not (each
// named on standard error; the tables hold the rest), 2 usage or a table
// that cannot be written.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/dimensions.h"
#include "config/config.h"
#include "results/names.h"
#include "results/number_format.h"

namespace {

constexpr const char* kMe = "td-collect-results";
constexpr const char* kRecordName = "threshold-detector.run";
constexpr int kRunLines = 100;
constexpr int kFileLines = kRunLines + 3;

const char* const kRecordKeys[] = {"status",    "version",     "host",          "start", "end",
                                   "data_file", "data_sha256", "config_sha256", "task"};
constexpr int kRecordKeyCount = 9;

// `name` as a message shows it: control bytes as ?, as the scripts beside
// this tool show them (an escape sequence could hide or rewrite the line),
// and a long name as its start and end, so that every line stays within the
// console's width.
std::string shown(std::string_view name, std::size_t max = td::kShownNameMax) {
  std::string plain(name);
  for (char& c : plain)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return td::shown_name(plain, max);
}

void print_help() {
  std::fputs("usage: td-collect-results [-o OUT] [LIST]\n"
             "Reads the result files of the directories in LIST (standard input when not\n"
             "given; one a line) and writes two plain CSV tables with LF line ends:\n"
             "  OUT-values.csv     ensemble,set,condition,tally,run,month,value\n"
             "                     (the values as the result files write them)\n"
             "  OUT-ensembles.csv  ensemble,state,status,version,host,start,end,\n"
             "                     data_file,data_sha256,config_sha256,task\n"
             "state is done, failed, incomplete or never ran; the other fields come from\n"
             "DIR/threshold-detector.run. OUT defaults to results.\n"
             "Exit status: 0 every directory has whole results, 1 some have not (each\n"
             "named on standard error), 2 usage or a table that cannot be written.\n",
             stdout);
}

// Reads a whole file, at most 64 MiB of it (no result file comes near).
// Where `regular` is set, anything but a regular file is refused before it
// is opened: a FIFO would wait for a writer, a device would never end.
bool read_file(const std::string& path, std::string& out, bool regular) {
  out.clear();
  struct stat st;
  if (regular && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    if (out.size() > (std::size_t{64} << 20)) break;
  }
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// A CSV field: quoted, with quotes doubled, where it holds a comma, a quote
// or a line break.
void put_field(std::string& out, std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string condition_words(const td::ConditionSet& c) {
  char num[td::kNumberTextMax];
  std::string s = c.primary_name + (c.primary_gt ? " > " : " < ");
  s.append(num, td::format_fixed1(c.primary_threshold, num));
  if (c.second_enabled) {
    s += " and " + c.secondary_name + (c.secondary_gt ? " > " : " < ");
    s.append(num, td::format_fixed1(c.secondary_threshold, num));
  }
  return s;
}

// The 103 lines of a whole result file, without their line ends, split into
// fields; false when the file is not whole.
struct ResultLines {
  std::vector<std::string_view> field[kFileLines]; // line 0 is the header
};

bool split_result(const std::string& text, ResultLines& out) {
  std::size_t pos = 0;
  for (int line = 0; line < kFileLines; ++line) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) return false;
    std::string_view l(text.data() + pos, nl - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    pos = nl + 1;
    auto& f = out.field[line];
    f.clear();
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = l.find(',', start);
      f.push_back(l.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (line == 0) continue;
    // A value line: its label, twelve values and the empty field after the
    // trailing comma.
    if (f.size() != 14 || !f[13].empty()) return false;
    const std::string label =
        line <= kRunLines ? std::to_string(line) : (line == kRunLines + 1 ? "mean" : "SD");
    if (f[0] != label) return false;
    for (int m = 1; m <= 12; ++m)
      if (f[static_cast<std::size_t>(m)].empty()) return false;
  }
  return pos == text.size();
}

struct Record {
  bool found = false;
  std::string value[kRecordKeyCount];
};

Record read_record(const std::string& dir) {
  Record r;
  std::string text;
  if (!read_file(dir + "/" + kRecordName, text, true)) return r;
  r.found = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view l(text.data() + pos, nl - pos);
    pos = nl + 1;
    const std::size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    for (int k = 0; k < kRecordKeyCount; ++k)
      if (l.substr(0, eq) == kRecordKeys[k]) r.value[k] = std::string(l.substr(eq + 1));
  }
  return r;
}

// Appends the value rows of one directory to `rows`; false when its results
// are not whole (nothing appended then).
bool collect_values(const std::string& dir, std::string& rows) {
  td::RunConfig cfg;
  const td::ConfigReport rep = td::read_config_file((dir + "/" + td::kConfigFileName).c_str(), cfg);
  if (!rep.fault.empty() || !td::bad_name_message(cfg).empty()) return false;
  td::ResultNames names;
  std::string clash;
  if (!td::build_result_names(cfg, names, clash)) return false;

  std::string text[td::kFileCount];
  ResultLines lines[td::kFileCount];
  for (int i = 0; i < td::kFileCount; ++i) {
    if (names.owner[i] != i) continue;
    if (!read_file(dir + "/" + names.name[i], text[i], true) || !split_result(text[i], lines[i]))
      return false;
  }
  std::string ens;
  put_field(ens, dir);
  for (int i = 0; i < td::kFileCount; ++i) {
    const int set = i % td::kSetCount;
    const ResultLines& src = lines[names.owner[i]];
    std::string head = ens;
    head += ',';
    head += std::to_string(set + 1);
    head += ',';
    put_field(head, condition_words(cfg.sets[set]));
    head += i < td::kSetCount ? ",count," : ",sum,";
    for (int line = 1; line < kFileLines; ++line) {
      const auto& f = src.field[line];
      for (std::size_t m = 1; m <= 12; ++m) {
        rows += head;
        rows += f[0];
        rows += ',';
        rows += std::to_string(m);
        rows += ',';
        rows += f[m];
        rows += '\n';
      }
    }
  }
  return true;
}

bool write_all(std::FILE* f, const std::string& s) {
  return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

} // namespace

int main(int argc, char** argv) {
  std::string out = "results";
  const char* list = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      print_help();
      return 0;
    }
    if (a == "-o") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: -o needs a value; usage: td-collect-results [-o OUT] [LIST]\n", kMe);
        return 2;
      }
      out = argv[++i];
      continue;
    }
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s; usage: td-collect-results [-o OUT] [LIST]\n", kMe,
                   shown(a, 100).c_str());
      return 2;
    }
    break;
  }
  if (argc - i > 1) {
    std::fprintf(stderr, "%s: one list at most; usage: td-collect-results [-o OUT] [LIST]\n", kMe);
    return 2;
  }
  if (i < argc) list = argv[i];
  if (out.empty()) {
    std::fprintf(stderr, "%s: -o needs a name\n", kMe);
    return 2;
  }

  std::string text;
  if (list != nullptr) {
    if (!read_file(list, text, false)) {
      std::fprintf(stderr, "%s: %s: cannot read the list: %s\n", kMe, shown(list).c_str(),
                   std::strerror(errno));
      return 2;
    }
  } else {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
  }
  std::vector<std::string> dirs;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // A list written on Windows has CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t\r") != std::string::npos) dirs.push_back(line);
  }
  if (dirs.empty()) {
    std::fprintf(stderr, "%s: no directories given\n", kMe);
    return 2;
  }

  const std::string values_name = out + "-values.csv", ensembles_name = out + "-ensembles.csv";
  std::FILE* values = std::fopen(values_name.c_str(), "wb");
  std::FILE* ensembles = values == nullptr ? nullptr : std::fopen(ensembles_name.c_str(), "wb");
  if (values == nullptr || ensembles == nullptr) {
    std::fprintf(stderr, "%s: %s: cannot write the table: %s\n", kMe,
                 shown(values == nullptr ? values_name : ensembles_name).c_str(), std::strerror(errno));
    if (values != nullptr) std::fclose(values);
    return 2;
  }
  bool ok = write_all(values, "ensemble,set,condition,tally,run,month,value\n") &&
            write_all(ensembles, "ensemble,state,status,version,host,start,end,data_file,data_sha256,"
                                 "config_sha256,task\n");
  int incomplete = 0;
  std::string rows, row;
  for (const std::string& dir : dirs) {
    const Record rec = read_record(dir);
    const std::string& status = rec.value[0];
    const char* state = "done";
    rows.clear();
    if (rec.found && status != "0") {
      state = "failed";
    } else if (!collect_values(dir, rows)) {
      rows.clear();
      state = rec.found ? "incomplete" : "never ran";
    }
    if (std::strcmp(state, "done") != 0) {
      ++incomplete;
      const bool failed = std::strcmp(state, "failed") == 0;
      std::fprintf(stderr, "%s: %s: %s%s%s\n", kMe, shown(dir).c_str(), state, failed ? " with status " : "",
                   failed ? shown(status, 20).c_str() : "");
    }
    row.clear();
    put_field(row, dir);
    row += ',';
    row += state;
    for (int k = 0; k < kRecordKeyCount; ++k) {
      row += ',';
      put_field(row, rec.value[k]);
    }
    row += '\n';
    ok = ok && write_all(values, rows) && write_all(ensembles, row);
  }
  ok = std::fclose(values) == 0 && ok;
  ok = std::fclose(ensembles) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: %s: cannot write the tables: %s\n", kMe, shown(out).c_str(),
                 std::strerror(errno));
    return 2;
  }
  return incomplete == 0 ? 0 : 1;
}

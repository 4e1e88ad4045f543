#include "input/fields.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/catalogue.h"

namespace td {
namespace {

// Control bytes other than white space (NUL among them) do not stand in a
// text file: a word that holds one comes from a binary file.
bool binary(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// `glued`: the word of the number before, where it goes on at once.
RecordStatus fail(const Scanner& s, ScanStatus st, int field, const std::string& glued, RecordFault& fault) {
  fault.field = field;
  fault.found.clear();
  fault.error = 0;
  fault.word_field = 0;
  switch (st) {
  case ScanStatus::end: fault.status = RecordStatus::ended; break;
  case ScanStatus::io_error:
    fault.status = RecordStatus::io_error;
    fault.error = s.src.error;
    break;
  default:
    fault.status = binary(s.bad, s.bad_len) ? RecordStatus::not_text : RecordStatus::not_number;
    fault.found = printable_text(s.bad, s.bad_len);
    // A number too large for its field says so, as errno would.
    if (fault.status == RecordStatus::not_number && s.out_of_range) fault.error = ERANGE;
    // The rest of a word read as a number in part is named with that word.
    if (fault.status == RecordStatus::not_number && !s.out_of_range && !glued.empty()) {
      fault.word_field = field - 1;
      fault.found = printable_text(glued.data(), glued.size());
    }
    break;
  }
  return fault.status;
}

// A number whose word goes on is a fault where the rest would shift every
// later field: a decimal comma ("12,5") or a semicolon ("1981;7", which no
// number can follow) in any field, and in an integer field a fraction or
// exponent ("3.5", "3e2"). Other rests ("3-4") are the next field, as `>>`
// reads them.
bool word_fault(Scanner& s, bool integer, int field, RecordFault& fault) {
  const int c = scanner_peek(s);
  if (c != ',' && c != ';' && !(integer && (c == '.' || c == 'e' || c == 'E'))) return false;
  std::size_t n = 0;
  const std::string word = scanner_number_word(s, Scanner::kBadTokenMax, n);
  const bool comma =
      c == ';' || (c == ',' && n + 1 < word.size() && word[n + 1] >= '0' && word[n + 1] <= '9');
  if (!comma && c == ',') return false;
  fault.status = comma ? RecordStatus::comma : RecordStatus::fraction;
  fault.field = field;
  fault.error = 0;
  fault.word_field = 0;
  fault.found = printable_text(word.data(), word.size());
  return true;
}

// The word of the number just read, where it goes on at once; else empty.
void note_glued(Scanner& s, std::string& glued) {
  glued.clear();
  const int c = scanner_peek(s);
  if (c < 0 || is_space_byte(static_cast<char>(c))) return;
  std::size_t n = 0;
  glued = scanner_number_word(s, Scanner::kBadTokenMax, n);
}

} // namespace

RecordStatus read_record_fields(Scanner& s, DailyRecord& rec, RecordFault& fault) {
  std::int32_t ints[kIntsPerRecord];
  std::string glued;
  for (int i = 0; i < kIntsPerRecord; ++i) {
    const ScanStatus st = scan_int(s, ints[i]);
    if (st != ScanStatus::ok) return fail(s, st, i + 1, glued, fault);
    if (word_fault(s, true, i + 1, fault)) return fault.status;
    note_glued(s, glued);
  }
  rec.month = ints[1];
  if (rec.month < 1 || rec.month > 12) {
    fault.status = RecordStatus::bad_month;
    fault.field = 2;
    fault.found = std::to_string(rec.month);
    fault.error = 0;
    fault.word_field = 0;
    return fault.status;
  }
  for (int i = 0; i < kValuesPerRecord; ++i) {
    const ScanStatus st = scan_double(s, rec.values[i]);
    if (st != ScanStatus::ok) return fail(s, st, kIntsPerRecord + i + 1, glued, fault);
    if (word_fault(s, false, kIntsPerRecord + i + 1, fault)) return fault.status;
    // The last field's word belongs to this record: its rest is the next one's.
    if (i + 1 < kValuesPerRecord) note_glued(s, glued);
  }
  return RecordStatus::ok;
}

std::string record_field_name(int field) {
  static constexpr const char* kIntNames[kIntsPerRecord] = {"first integer", "month", "third integer",
                                                            "fourth integer", "fifth integer"};
  std::string name = "field " + std::to_string(field);
  if (field >= 1 && field <= kIntsPerRecord) return name + " (" + kIntNames[field - 1] + ")";
  if (field > kIntsPerRecord && field <= kFieldsPerRecord)
    return name + " (" + variable_name(field - kIntsPerRecord - 1) + ")";
  return name;
}

std::string record_fault_text(const RecordFault& fault) {
  switch (fault.status) {
  case RecordStatus::ok: return "no fault";
  case RecordStatus::ended: return "the file ends early, at " + record_field_name(fault.field);
  case RecordStatus::not_number:
    if (fault.word_field != 0 && fault.word_field != fault.field)
      return record_field_name(fault.word_field) + " is a number only in part: \"" + fault.found + "\"";
    if (fault.error == ERANGE)
      return record_field_name(fault.field) + " is out of range: found \"" + fault.found + "\"";
    return record_field_name(fault.field) + " is not a number: found \"" + fault.found + "\"";
  case RecordStatus::fraction:
    return record_field_name(fault.field) + " is not a whole number: found \"" + fault.found + "\"";
  case RecordStatus::bad_month: return "the month " + fault.found + " is outside 1 to 12";
  case RecordStatus::io_error:
    // A compressed stream's fault says what is wrong in its own words.
    if (!fault.found.empty()) return fault.found;
    return std::string("reading failed: ") + std::strerror(fault.error);
  case RecordStatus::comma: {
    // A word with several commas is a line of comma-separated values; one
    // where a semicolon comes first, of values separated by semicolons (as
    // spreadsheets write them where the comma is the decimal sign).
    const std::size_t semicolon = fault.found.find(';');
    if (semicolon < fault.found.find(','))
      return record_field_name(fault.field) + " holds values separated by semicolons: \"" + fault.found +
             "\"";
    return record_field_name(fault.field) +
           (std::count(fault.found.begin(), fault.found.end(), ',') > 1
                ? " holds values separated by commas: \""
                : " holds a decimal comma: \"") +
           fault.found + "\"";
  }
  case RecordStatus::not_text:
    // Editors that save "Unicode" write UTF-16, which starts with its byte order mark.
    return std::string(fault.found.starts_with("\\xff\\xfe") || fault.found.starts_with("\\xfe\\xff")
                           ? "the file is UTF-16 text: "
                           : "the file is not text: ") +
           record_field_name(fault.field) + " holds \"" + fault.found + "\"";
  }
  return "unknown fault";
}

} // namespace td

// Test knobs of the stand-in programs: a text file of lines "<program>.<knob>=<value>" read once
// at start. A file (rather than the command line or the environment) reaches the service too,
// which the service control manager starts with neither. Missing file = no knobs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::standin {

// Program prefixes used in the knobs file.
inline constexpr std::string_view APP_PROGRAM = "app";
inline constexpr std::string_view SERVICE_PROGRAM = "service";
inline constexpr std::string_view AGENT_PROGRAM = "agent";

// Folder and file of the knobs under %PROGRAMDATA%. Some hosts hand services another
// PROGRAMDATA than interactive programs (Wine's service manager says C:\users\Public), so the
// machine's usual folder DEFAULT_PROGRAM_DATA is looked at as well.
inline constexpr std::wstring_view KNOBS_FOLDER = L"KorvantaStandin";
inline constexpr std::wstring_view KNOBS_FILE = L"knobs.txt";
inline constexpr std::wstring_view DEFAULT_PROGRAM_DATA = L"C:\\ProgramData";

class Knobs {
 public:
  // The knobs of `program` from the text of a knobs file. Blank lines and lines starting with
  // '#' are skipped; blanks around names and values are trimmed; CR LF and LF both end a line;
  // a later line for the same knob wins; lines of other programs are ignored.
  static Knobs parse(std::string_view text, std::string_view program);
  // parse() of the first knobs file of knobs_file_paths() that can be read; no knobs when none.
  static Knobs load(std::string_view program);

  // True for the values "1", "true" and "yes".
  bool flag(std::string_view knob) const;
  // A decimal value; nullopt when missing or not a number.
  std::optional<std::int64_t> number(std::string_view knob) const;
  // The raw value; empty when missing.
  std::string text(std::string_view knob) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// Where the knobs file is looked for, in order: %PROGRAMDATA%\KorvantaStandin\knobs.txt (when
// PROGRAMDATA is set), then the same under DEFAULT_PROGRAM_DATA.
std::vector<std::wstring> knobs_file_paths();

}  // namespace korvanta::standin

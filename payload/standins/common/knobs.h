// Test knobs of the stand-in programs: a text file of lines "<program>.<knob>=<value>" read once
// at start. A file (rather than the command line or the environment) reaches the service too,
// which the service control manager starts with neither. Missing file = no knobs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::standin {

// Program prefixes used in the knobs file.
inline constexpr std::string_view APP_PROGRAM = "app";
inline constexpr std::string_view SERVICE_PROGRAM = "service";
inline constexpr std::string_view AGENT_PROGRAM = "agent";

// Folder and file of the knobs under %PROGRAMDATA% (C:\ProgramData when unset).
inline constexpr std::wstring_view KNOBS_FOLDER = L"KorvantaStandin";
inline constexpr std::wstring_view KNOBS_FILE = L"knobs.txt";

class Knobs {
 public:
  // The knobs of `program` from the text of a knobs file. Blank lines and lines starting with
  // '#' are skipped; blanks around names and values are trimmed; CR LF and LF both end a line;
  // a later line for the same knob wins; lines of other programs are ignored.
  static Knobs parse(std::string_view text, std::string_view program);
  // parse() of the knobs file; no knobs when it cannot be read.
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

// %PROGRAMDATA%\KorvantaStandin\knobs.txt
std::wstring knobs_file_path();

}  // namespace korvanta::standin

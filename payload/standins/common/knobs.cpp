#include "common/knobs.h"

#include <windows.h>

#include <charconv>

#include "core/text.h"
#include "core/win_handle.h"

namespace korvanta::standin {
namespace {

constexpr std::size_t MAX_KNOBS_FILE_BYTES = 64 * 1024;

std::string_view trim(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> read_small_file(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content(MAX_KNOBS_FILE_BYTES, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &read, nullptr)) {
    return std::nullopt;
  }
  content.resize(read);
  return content;
}

}  // namespace

Knobs Knobs::parse(std::string_view text, std::string_view program) {
  Knobs knobs;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, equals));
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || name.substr(0, dot) != program) continue;
    const std::string_view knob = trim(name.substr(dot + 1));
    if (knob.empty()) continue;
    knobs.values_.insert_or_assign(std::string(knob), std::string(trim(line.substr(equals + 1))));
  }
  return knobs;
}

Knobs Knobs::load(std::string_view program) {
  for (const std::wstring& path : knobs_file_paths()) {
    if (auto text = read_small_file(path)) return parse(*text, program);
  }
  return Knobs{};
}

bool Knobs::flag(std::string_view knob) const {
  const std::string value = ascii_lower(text(knob));
  return value == "1" || value == "true" || value == "yes";
}

std::optional<std::int64_t> Knobs::number(std::string_view knob) const {
  const auto found = values_.find(knob);
  if (found == values_.end()) return std::nullopt;
  const std::string& value = found->second;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return number;
}

std::string Knobs::text(std::string_view knob) const {
  const auto found = values_.find(knob);
  return found == values_.end() ? std::string{} : found->second;
}

std::vector<std::wstring> knobs_file_paths() {
  std::wstring program_data;
  const DWORD needed = GetEnvironmentVariableW(L"PROGRAMDATA", nullptr, 0);
  if (needed > 1) {
    program_data.resize(needed);
    const DWORD length = GetEnvironmentVariableW(L"PROGRAMDATA", program_data.data(), needed);
    program_data.resize(length < needed ? length : 0);
  }
  while (!program_data.empty() && program_data.back() == L'\\') program_data.pop_back();
  const auto in = [](std::wstring_view folder) {
    return std::wstring(folder) + L'\\' + std::wstring(KNOBS_FOLDER) + L'\\' +
           std::wstring(KNOBS_FILE);
  };
  std::vector<std::wstring> paths;
  if (!program_data.empty()) paths.push_back(in(program_data));
  if (!ascii_iequals(narrow(program_data), narrow(DEFAULT_PROGRAM_DATA))) {
    paths.push_back(in(DEFAULT_PROGRAM_DATA));
  }
  return paths;
}

}  // namespace korvanta::standin

// Fixed values of the installer: the install folder and everything in it, the product version
// and the service name. Compiled in; nothing reads them from the environment or the registry.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::setup {

// A literal path: the Program Files known folder is deliberately not queried.
inline constexpr std::string_view INSTALL_DIR = "C:\\Program Files\\Korvanta";
inline constexpr std::string_view PRODUCT_VERSION = "0.31.55";
inline constexpr std::string_view SERVICE_NAME = "KorvantaService";

inline constexpr std::string_view APP_EXE_NAME = "Korvanta.exe";
inline constexpr std::string_view SERVICE_EXE_NAME = "KorvantaService.exe";
inline constexpr std::string_view AGENT_EXE_NAME = "KorvantaAgent.exe";
inline constexpr std::string_view SETUP_EXE_NAME = "KorvantaSetup.exe";
inline constexpr std::string_view STAGING_DIR_NAME = ".update";
inline constexpr std::string_view LOG_FILE_NAME = "setup.log";

// INSTALL_DIR + "\" + name.
inline std::string install_path(std::string_view name) {
  std::string path(INSTALL_DIR);
  path += '\\';
  path += name;
  return path;
}

// The staging folder ".update" in the install folder.
inline std::string staging_dir() { return install_path(STAGING_DIR_NAME); }

// The swap's backup of a target: its name with "exe.bak" in place of "exe".
inline std::string backup_path_of(std::string_view target) {
  std::string path(target);
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, "exe") == 0) path.resize(path.size() - 3);
  return path + "exe.bak";
}

}  // namespace korvanta::setup

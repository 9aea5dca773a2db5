#include "config/config_paths.h"

#include "config/environment.h"

namespace korvanta {

std::string config_dir() {
  if (auto appdata = env_var(L"APPDATA")) return join_path(appdata->utf8, CONFIG_DIR_NAME_APPDATA);
  if (auto home = env_var(L"HOME")) return join_path(home->utf8, CONFIG_DIR_NAME_HOME);
  return join_path(".", CONFIG_DIR_NAME_FALLBACK);
}

std::string config_path() { return join_path(config_dir(), CONFIG_FILE_NAME); }

}  // namespace korvanta

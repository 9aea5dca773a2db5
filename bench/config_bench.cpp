// Benchmark of a config.json round trip as the installer does it (load_or_create_config, then
// save_config) beside references measured in the same process on the same bytes:
//   - nlohmann parse + pretty dump alone (the JSON library's floor),
//   - the file I/O of an atomic save alone (read, write tmp with flush, move over),
//   - a plain CopyFileW of the file.
// Prints medians in microseconds. Usage: config_bench.exe [iterations]
#include "config/app_config.h"
#include "config/config_store.h"
#include "config/file_io.h"
#include "core/text.h"
#include "crypto/identity.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Each call of body is timed on its own, in microseconds; the sorted samples give the element at
// index size / 2, which for an even count is the upper of the two middle values (200 samples →
// index 100). An empty vector would index out of range, so callers must pass at least one
// iteration.
double median_us(int iterations, const std::function<void()>& body) {
  std::vector<double> samples;
  samples.reserve(iterations);
  for (int i = 0; i < iterations; ++i) {
    const auto start = Clock::now();
    body();
    samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Ends the whole process with exit code 1 at the first failed step, so no figure is ever printed
// for work that did not complete. The timed lambdas return nothing, so this is how they report
// failure.
void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench step failed: %s\n", what);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvanta;
  // std::max keeps at least one sample: atoi gives 0 for text that is not a number, and a negative
  // count clamps to 1 as well, so median_us always has a sample to index.
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

  // The directory is named after the process id, so two runs at once do not share files.
  const auto root = std::filesystem::temp_directory_path() /
                    (L"korvanta-config-bench-" + std::to_wstring(GetCurrentProcessId()));
  std::filesystem::create_directories(root);
  // Setting APPDATA for this process makes load_or_create_config and save_config work under the
  // temporary root. The path built below expects config.json there, so this must happen before the
  // first load.
  SetEnvironmentVariableW(L"APPDATA", root.c_str());

  // A lived-in configuration: identity, a password hash, saved secrets and recent targets.
  const auto first_start = Clock::now();
  // The fresh directory holds no config.json yet, so this first call's time is kept apart and
  // printed as the first-run figure.
  auto created = load_or_create_config();
  const double first_run_us =
      std::chrono::duration<double, std::micro>(Clock::now() - first_start).count();
  require(created.has_value(), "first load");
  // The created record is copied and filled out, so the timed loops work on a file of realistic
  // size rather than a minimal one.
  AppConfig config = created->config;
  config.unattended_hash =
      "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$S7sI4b2hTg0vY0dPqgRSmN8N4zDlmZbRVMUY2j3mmqU";
  config.alias = "OFIS-1";
  // Ten saved secrets and forty recent targets with increasing ids. i % 3 and i % 5 set favori and
  // buluttan on a mix of entries; for example, i = 15 sets both.
  for (int i = 0; i < 10; ++i) config.saved_secrets.push_back({std::to_string(100000000 + i), "c2VjcmV0c2VjcmV0c2VjcmV0"});
  for (int i = 0; i < 40; ++i) {
    config.recent_targets.push_back({std::to_string(200000000 + i), "Bilgisayar " + std::to_string(i),
                                     "\xC5\x9Firket", 1765800000ull + i, i % 3 == 0, i % 5 == 0});
  }
  // This save writes the filled-out record. Its bytes are then read once into `bytes`, which is
  // the input of the parse-only and library reference loops, so all of them measure the same
  // document.
  require(save_config(config).has_value(), "save");
  const std::string path = narrow((root / L"ZORV-REMOTE" / L"config.json").wstring());
  const std::string tmp = path + ".bench";
  const std::string copy = path + ".copy";
  const std::string bytes = read_file(path, CONFIG_MAX_BYTES).value();

  // Each round trip flips autostart, so every save writes a changed value and the file alternates
  // between two states.
  const double round_trip = median_us(iterations, [&] {
    auto loaded = load_or_create_config();
    require(loaded.has_value(), "load");
    loaded->config.autostart = !loaded->config.autostart;
    require(save_config(loaded->config).has_value(), "save");
  });
  const double json_only = median_us(iterations, [&] {
    auto parsed = parse_app_config(bytes);
    require(parsed.has_value(), "parse");
    require(app_config_to_json(*parsed).has_value(), "write");
  });
  const double identity_only = median_us(iterations, [&] {
    require(identity_from_config(config.ed25519_seed_hex, config.tls_cert_pem, config.tls_key_pem).has_value(),
            "identity");
  });
  const double nlohmann_ref = median_us(iterations, [&] {
    const auto json = nlohmann::json::parse(bytes);
    require(!json.dump(2).empty(), "dump");
  });
  // The temporary file is moved onto `copy`, not onto `path`, so the config.json used by the other
  // loops is never replaced by this reference.
  const double io_ref = median_us(iterations, [&] {
    auto text = read_file(path, CONFIG_MAX_BYTES);
    require(text.has_value(), "read");
    require(write_file(tmp, *text, Durability::FlushToDisk).has_value(), "write tmp");
    require(move_replace(tmp, copy).has_value(), "move");
  });
  // The copy goes to the same target the I/O reference moved onto, so that file is overwritten on
  // every iteration.
  const double copy_ref = median_us(iterations, [&] { require(copy_replace(path, copy).has_value(), "copy"); });

  std::printf("config.json: %zu bytes, %d iterations, median microseconds\n", bytes.size(), iterations);
  std::printf("%-52s %10s\n", "measurement", "us");
  std::printf("%-52s %10.0f\n", "first run (identity generation + derive id + save)", first_run_us);
  std::printf("%-52s %10.0f\n", "load_or_create_config + save_config (round trip)", round_trip);
  std::printf("%-52s %10.0f\n", "  of which: parse_app_config + app_config_to_json", json_only);
  std::printf("%-52s %10.0f\n", "  of which: identity_from_config", identity_only);
  std::printf("%-52s %10.0f\n", "ref: nlohmann parse + dump(2) of the same bytes", nlohmann_ref);
  std::printf("%-52s %10.0f\n", "ref: read + write tmp (flush) + move, same bytes", io_ref);
  std::printf("%-52s %10.0f\n", "ref: CopyFileW of the file", copy_ref);

  // The error_code overload lets a failed cleanup pass without throwing at the end of the run.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}

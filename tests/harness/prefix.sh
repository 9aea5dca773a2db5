# Wine prefixes for the tests (sourced, bash). One template prefix per build is prepared once
# (wineboot -i, ~10 s) and copied for each test that needs its own machine (~1 s).
#   KORVANTA_WINE_ROOT   folder that holds the template and the per-test prefixes

: "${KORVANTA_WINE_ROOT:?KORVANTA_WINE_ROOT must name the folder for Wine prefixes}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
# The template's "prepared" marker; a new name whenever its preparation changes, so existing
# build folders prepare it again.
KORVANTA_TEMPLATE_READY=.ready-3

# Creates $KORVANTA_WINE_ROOT/template once; safe to call from parallel tests.
korvanta_ensure_template() {
  local template="$KORVANTA_WINE_ROOT/template"
  mkdir -p "$KORVANTA_WINE_ROOT"
  (
    flock 9
    if [ ! -f "$template/$KORVANTA_TEMPLATE_READY" ]; then
      rm -rf "$template"
      # No Mono or Gecko: the installer needs neither, and their install would prompt.
      WINEPREFIX="$template" WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
      # No crash dialog: a test that crashes a program must not hang on a window.
      WINEPREFIX="$template" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
        /t REG_DWORD /d 0 /f >/dev/null 2>&1
      # No desktop integration: Wine would turn every shortcut the installer saves into a menu
      # entry in the Unix user's home (shared by all tests), waiting ~0.3 s for each.
      WINEPREFIX="$template" wine reg add 'HKCU\Software\Wine\DllOverrides' \
        /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
      # Windows gives a starting service 30 s to connect to its service manager; Wine gives it
      # 10 s unless told otherwise (and reads the value as a string). A start that misses it
      # (a cold start on a machine loaded by parallel tests) makes the service program's
      # registration fail with error 1053 and the install with "hizmet kurulamadı", as
      # e2e_install_reboot once did after its wineserver restart. The machines get the
      # Windows default.
      WINEPREFIX="$template" wine reg add 'HKLM\System\CurrentControlSet\Control' \
        /v ServicesPipeTimeout /t REG_SZ /d 30000 /f >/dev/null 2>&1
      WINEPREFIX="$template" wineserver -w
      touch "$template/$KORVANTA_TEMPLATE_READY"
    fi
    # Wine links the user's Desktop, Documents, ... to the Unix home folder: the machine's
    # shortcuts and files would land outside the prefix and be shared by every test. Each
    # machine gets folders of its own.
    local link
    for link in "$template"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
    done
  ) 9>"$KORVANTA_WINE_ROOT/template.lock"
}

# Gives $WINEPREFIX one persistent wineserver and its system processes. Started as a daemon,
# wineserver returns once it accepts clients (0), or at once with 2 when the prefix already has
# a server; only a new server gets the warm-up that starts the system processes. Both get
# standard handles on /dev/null, so they never hold a pipe of a test open. Returns 0 or 2.
korvanta_start_server() {
  local started=0
  setsid -w wineserver -p </dev/null >/dev/null 2>&1 || started=$?
  if [ "$started" -eq 0 ]; then wine cmd /c exit </dev/null >/dev/null 2>&1 || true; fi
  return "$started"
}

# Copies the template to $KORVANTA_WINE_ROOT/<name> (replacing an old copy); prints its path.
korvanta_new_prefix() {
  local name="$1" prefix="$KORVANTA_WINE_ROOT/$1"
  korvanta_ensure_template
  korvanta_drop_prefix "$name"
  cp -a "$KORVANTA_WINE_ROOT/template" "$prefix"
  rm -f "$prefix/$KORVANTA_TEMPLATE_READY"
  printf '%s\n' "$prefix"
}

# Stops the prefix's wineserver (and everything running in it) and deletes the prefix.
korvanta_drop_prefix() {
  local prefix="$KORVANTA_WINE_ROOT/$1"
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
    rm -rf "$prefix"
  fi
}

# wine_arch: "win32" where Wine can run 32-bit programs, else "win64".
# Wine's 32-bit loader is a 32-bit Linux program; a kernel built without
# 32-bit support refuses it, and then only 64-bit Windows programs run.
# `wine` on PATH starts the 32-bit loader wherever one is installed.
wine_arch() {
  if [ -n "${LAUNCHER_E2E_ARCH:-}" ]; then
    echo "$LAUNCHER_E2E_ARCH"
  elif WINEDEBUG=-all timeout 60 wine --version >/dev/null 2>&1; then
    echo win32
  else
    echo win64
  fi
}

# toolchain_for ARCH: the CMake toolchain file that builds programs of that kind.
toolchain_for() {
  if [ "$1" = win32 ]; then echo cmake/mingw-w64-i686.cmake; else echo cmake/mingw-w64-x86_64.cmake; fi
}

# launcher_python: the first python3 on PATH that has pefile (the resource
# check of the shipped programs reads them with it); fails with a hint when
# none has.
launcher_python() {
  local candidate
  while read -r candidate; do
    if "$candidate" -c 'import pefile' >/dev/null 2>&1; then
      echo "$candidate"
      return 0
    fi
  done < <(type -ap python3)
  echo "no python3 on PATH has pefile: install python3-pefile (scripts/install-deps does)" >&2
  return 1
}

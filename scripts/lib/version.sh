# launcher_version: the one version number, CMake's project version.
launcher_version() {
  sed -n 's/^project(karvend2_launcher VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}

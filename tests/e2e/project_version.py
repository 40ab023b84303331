"""The one version number, CMake's project version, for the tests."""
import pathlib
import re

CMAKE_LISTS = pathlib.Path(__file__).resolve().parents[2] / 'CMakeLists.txt'


def project_version():
    """'1.0.5.1' -> (1, 0, 5, 1)."""
    found = re.search(r'^project\(karvend2_launcher VERSION ([0-9.]+)', CMAKE_LISTS.read_text(), re.M)
    return tuple(int(part) for part in found[1].split('.'))

// A fake install folder with every inactive name, shared by the host tests
// and the fuzz targets.
#pragma once

#include <string>
#include <vector>

#include "launch/deliverable.h"
#include "request/command_line.h"
#include "platform/test_double/platform_double.h"

namespace fixture {

inline const std::vector<std::string>& inactive_names() {
  static const std::vector<std::string> names = {
      "Window.big", "Maps.big", "INI.big", "English.big", "QueltArt.Quelt",
      "QueltAudio.Quelt", "QueltINI.Quelt", "QueltMaps.Quelt", "QueltWindow.Quelt",
      "QueltExpack01.quelt", "QueltExpack01_Art.Quelt", "QueltExpack02.quelt",
      "QueltExpack02_Art.Quelt", "Data\\scripts", "QueltEnglish.quelt",
      "Art\\Textures\\SMGERMANFLAG", "Art\\Textures\\AHOUSE", "Art\\Textures\\GHOUSE",
      "Art\\Textures\\RHOUSE", "generals.exe"};
  return names;
}

// Resets the double to a full, inactive install folder whose files each
// hold their own name, and parses `command_line`.
inline void install_folder(const char* command_line = "gamelauncher.exe") {
  fake::reset();
  for (const auto& name : inactive_names()) fake::world().files[name] = "content of " + name;
  // The folders the names live in, which a rename needs.
  for (const char* folder : {"Data", "Data\\scripts", "Art", "Art\\Textures"}) {
    fake::world().files[folder] = "<folder>";
  }
  fake::world().command_line = command_line;
  parse_arguments(command_line, kDefaultTargetProgram);
}

}  // namespace fixture

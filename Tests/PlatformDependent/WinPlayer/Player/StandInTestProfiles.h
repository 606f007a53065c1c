#pragma once
// Boards the test player's Direct3D 9 stand-in can stand for, by name: the reference
// adapter and boards lacking a capability the device branches on. Each board keeps the
// reference adapter's abilities otherwise, and says what it is in its description, which
// the device log shows as "REF on <description>".

#include "PlatformDependent/Win/d3d9/StandInProfiles.h"

#include <string>
#include <vector>

// False for a name that is none of StandInTestProfileNames().
bool MakeStandInTestProfile(const std::string& name, StandInProfile& outProfile);
std::vector<std::string> StandInTestProfileNames();

// The profile named by QUARN_D3D9_STANDIN_PROFILE is put in force; without the variable
// the stand-in keeps its own. False, with the known names printed, for an unknown name.
bool ChooseStandInProfileFromEnvironment();

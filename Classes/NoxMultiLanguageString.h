// Localised text by key. The language is decided again at every lookup
// (AppDelegate::chosenLanguageId: the stored pick of the chooser when "IsLocalAppLanguage"
// is set and an id is stored, else the device language) and written
// to LanguageID; the text is element LanguageID of the array stored under the key in
// "MultiLanguage.plist", which is read on every call.
//
// Faults give "" and one log line, never a read past an array: a missing or malformed
// file, a missing key, a value that is not an array, an array too short for the id, an
// element that is not a string. A stored id outside 0..54 is replaced by English (13).
#pragma once

#include <string>

// The text of `key` in the current language (a copy: it outlives the loaded file).
std::string NoxMultiLanguageString(const std::string& key);

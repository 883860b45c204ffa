// Localised lookup in "MultiLanguage.plist".
#include "NoxMultiLanguageString.h"

#include <optional>

#include "AppDelegate.h"
#include "GameGlobals.h"
#include "engine/log.h"
#include "engine/plist.h"

// Resolves a key in steps, each relying on the one before: language id, dictionary, array under
// the key, element, string. LanguageID is a shared global and is refreshed first, so it changes
// even when the lookup then fails.
std::string NoxMultiLanguageString(const std::string& key) {
    LanguageID = AppDelegate::chosenLanguageId();

    const std::optional<eng::PlistDict> texts = eng::plist::loadDict("MultiLanguage.plist");
    if (!texts) {
        eng::gameLog("MultiLanguage.plist: no dictionary, no text for \"%s\"", key.c_str());
        return {};
    }
    const eng::PlistArray* byLanguage = texts->array(key);
    if (!byLanguage) {
        eng::gameLog("MultiLanguage.plist: no text array under \"%s\"", key.c_str());
        return {};
    }
    // The id is checked against this key's own array: with three texts, ids 0 to 2 pass and 3
    // gives the empty text.
    if (LanguageID < 0 || static_cast<size_t>(LanguageID) >= byLanguage->size()) {
        eng::gameLog("MultiLanguage.plist: \"%s\" has %zu texts, none for language %d", key.c_str(),
                     byLanguage->size(), LanguageID);
        return {};
    }
    const eng::PlistValue& text = (*byLanguage)[static_cast<size_t>(LanguageID)];
    if (!text.isString()) {
        eng::gameLog("MultiLanguage.plist: text %d of \"%s\" is not a string", LanguageID, key.c_str());
        return {};
    }
    return text.asString();
}

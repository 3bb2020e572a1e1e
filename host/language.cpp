/*
 * Both functions search the same language table, one from a stored index to a resource language,
 * the other from a system language id to an index.
 */
#include "host/language.h"

#include <algorithm>

uint16_t UiLanguageId(int languageIndex) {
  // English has no system language of its own: it is only the fallback.
  const auto it = std::find_if(kUiLanguages.begin(), kUiLanguages.end(), [&](const UiLanguage& l) {
    return l.index == languageIndex && l.systemPrimaryLanguage != 0;
  });
  return it == kUiLanguages.end() ? kFallbackLanguageId : it->languageId;
}

int LanguageIndexForSystem(uint16_t systemLanguageId) {
  // The mask drops the sublanguage: Austrian German, 0x0C07, leaves 7 and so gives index 1.
  const uint16_t primary = systemLanguageId & 0x3FF;
  const auto it = std::find_if(kUiLanguages.begin(), kUiLanguages.end(), [&](const UiLanguage& l) {
    return l.systemPrimaryLanguage != 0 && l.systemPrimaryLanguage == primary;
  });
  return it == kUiLanguages.end() ? 0 : it->index;
}

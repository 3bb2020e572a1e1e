#pragma once
// The user-interface languages: the stored index, the label the settings
// dialog lists, the resource language every localised text is looked up in,
// and the system language that picks it on a first start.

#include <array>
#include <cstdint>

#include "common/ds_string.h"

struct UiLanguage {
  int index;
  const char16_t* label;           // shown untranslated in the language list
  uint16_t languageId;             // resource language
  uint16_t systemPrimaryLanguage;  // 0: chosen by any language not listed
};

inline constexpr uint16_t kFallbackLanguageId = 1033;

inline constexpr std::array<UiLanguage, 4> kUiLanguages = {{
    {0, u"English", 1033, 0},
    {1, u"Deutsch", 1031, 7},
    {2, u"Fran\u00e7ais", 1036, 12},
    {3, u"Espa\u00f1ol", 1034, 10},
}};

// The resource language for a stored language index; any index other than
// those of German, French and Spanish gives English.
uint16_t UiLanguageId(int languageIndex);

// The language index a first start takes from the system's default language
// id: its primary language (low 10 bits) picks German, French or Spanish,
// anything else English.
int LanguageIndexForSystem(uint16_t systemLanguageId);

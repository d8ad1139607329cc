#pragma once
// The language of the checks for one scope; the console's Chinese again after it.

#include "params/form_text.h"

class CheckLanguageScope {
public:
    explicit CheckLanguageScope(CheckLanguage language) { SetCheckLanguage(language); }
    ~CheckLanguageScope() { SetCheckLanguage(CheckLanguage::Chinese); }
    CheckLanguageScope(const CheckLanguageScope&) = delete;
    CheckLanguageScope& operator=(const CheckLanguageScope&) = delete;
};

/*
 * Reads LC_ALL, LC_MESSAGES and LANG and lets LanguageOfLocaleVariables choose.
 */
#include <cstdlib>

#include "messages/messages.h"

namespace cli {

Language SystemLanguage() {
    return LanguageOfLocaleVariables(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace cli

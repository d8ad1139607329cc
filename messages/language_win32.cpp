#include <windows.h>

#include "messages/messages.h"

namespace cli {

// Windows keeps the user's language apart from the locale variables, which few set there.
Language SystemLanguage() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese : Language::English;
}

}  // namespace cli

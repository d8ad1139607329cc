#pragma once
// A dialog template of the window layer as the dialog manager reads it: DLGTEMPLATEEX and its
// DLGITEMTEMPLATEEX records, built in memory for DialogBoxIndirectParamW.

#include "ui/win/win32/win32_api.h"

#include <vector>

#include "ui/win/dialog_template.h"

namespace win {

class MemoryTemplate {
public:
    // `iconResource` names the icon that Kind::Icon controls show (a resource of the executable).
    MemoryTemplate(const DialogTemplate& tpl, int iconResource);

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_data.data()); }

private:
    void Word(WORD value);
    void Dword(DWORD value);
    void Text(const char* utf8);
    void Ordinal(WORD value);
    void AlignDword();

    std::vector<DWORD> m_data;  // DWORD storage: the records must start on DWORD boundaries
    size_t m_words = 0;         // WORDs written so far
};

}  // namespace win

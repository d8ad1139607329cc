#pragma once
// A drop-down combo box with an edit field. The program reads the index of the entry chosen
// from the list, never the typed text: typing, even a list entry's exact text, leaves no entry
// selected until one is chosen from the list again (by mouse, arrow keys or wheel).

#include <QComboBox>
#include <functional>
#include <vector>

namespace win {

class ComboBox : public QComboBox {
public:
    ComboBox(const std::vector<const char*>& items, bool sorted, QWidget* parent);

    int CurSel() const;
    // An index outside the list selects nothing and empties the edit field.
    void SetCurSel(int index);
    void SetEditText(const QString& text);

    // Runs just before the list drops down, whether opened by mouse or keyboard.
    void OnDropDown(std::function<void()> handler) { m_dropDown = std::move(handler); }
    void showPopup() override;

private:
    bool m_typed = false;  // the edit text was typed after the last choice from the list
    std::function<void()> m_dropDown;
};

}  // namespace win

#pragma once
// The IP address control: four fields of 0 to 255 with dots between them. A blank field counts
// as 0. A typed value above 255 is clamped to 255 with a beep, as the platform's control does.
// ".", Space and Tab move to the next field, and so do Right at the end of a field and a third
// digit; Left at the start of a field and Backspace in an empty one move back.

#include <QFrame>
#include <QLineEdit>
#include <array>
#include <cstdint>

namespace win {

class IpAddressEdit : public QFrame {
public:
    explicit IpAddressEdit(QWidget* parent);

    std::array<uint8_t, 4> Address() const;  // first octet first
    void SetAddress(const std::array<uint8_t, 4>& address);
    // "a.b.c.d"; blank fields read as 0. Setting takes up to four dotted numbers.
    QString Text() const;
    void SetText(const QString& text);

    QLineEdit* Field(int index) const { return m_fields[index]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEdited(int index);
    void MoveTo(int index, bool atEnd);

    std::array<QLineEdit*, 4> m_fields{};
};

}  // namespace win

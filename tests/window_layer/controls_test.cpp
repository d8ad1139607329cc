// What the Qt backend makes of a template: the widget of each kind, creation and focus-chain
// order, dialog units, the frame and the application icon. The backend-neutral rules of the
// controls are in control_rules_test.cpp.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVariant>
#include <map>
#include <utility>

#include "tests/window_layer/qt_dialog.h"
#include "ui/win/application.h"
#include "ui/win/qt/combo_box.h"
#include "ui/win/qt/ip_address_edit.h"
#include "ui/win/qt/static_text.h"

namespace wintest {
namespace {

// True when the widget is a T or derives from one; stored as a function pointer, it lets each row
// name its expected widget class.
template <class T>
bool Is(const QWidget* widget) {
    return dynamic_cast<const T*>(widget) != nullptr;
}

// The widget each kind becomes, and the Qt properties that carry its style bits.
struct WidgetCase {
    int id;
    bool (*isKind)(const QWidget*);
    // Qt property names with the value each must hold, read through QObject::property.
    std::vector<std::pair<const char*, QVariant>> properties;
};

TEST(Controls, EveryKindBecomesItsWidgetWithItsStyle) {
    // clang-format off
    const WidgetCase cases[] = {
        {ID_BUTTON, &Is<QPushButton>, {{"default", false}, {"autoDefault", false}}},
        {win::IDOK, &Is<QPushButton>, {{"default", true}}},
        {ID_CHECK, &Is<QCheckBox>, {{"layoutDirection", int(Qt::RightToLeft)}}},  // BS_LEFTTEXT
        {ID_EDIT, &Is<QLineEdit>, {{"echoMode", int(QLineEdit::Normal)}}},
        {ID_PASSWORD, &Is<QLineEdit>, {{"echoMode", int(QLineEdit::Password)}}},
        {ID_LOG, &Is<QPlainTextEdit>, {{"readOnly", false}, {"lineWrapMode", int(QPlainTextEdit::WidgetWidth)},
                                    {"verticalScrollBarPolicy", int(Qt::ScrollBarAlwaysOn)}}},
        {ID_STATUS, &Is<QPlainTextEdit>, {{"readOnly", true}, {"verticalScrollBarPolicy", int(Qt::ScrollBarAlwaysOff)}}},
        {ID_COMBO, &Is<win::ComboBox>, {{"editable", true}, {"currentIndex", -1}}},
        {ID_SORTED, &Is<win::ComboBox>, {}},
        {ID_PROGRESS, &Is<QProgressBar>, {{"minimum", 0}, {"maximum", 100}, {"value", 0}, {"textVisible", false}}},
        {ID_IP, &Is<win::IpAddressEdit>, {}},
        {ID_HIDDEN_BUTTON, &Is<QPushButton>, {}},
        {ID_HIDDEN_EDIT, &Is<QLineEdit>, {}},
        // SS_NOPREFIX: shown as written, with no buddy.
        {ID_LITERAL, &Is<win::StaticText>, {{"text", QStringLiteral("A&&B")}}},
    };
    // clang-format on
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        for (const WidgetCase& c : cases) {
            SCOPED_TRACE(c.id);
            // ControlOf gives the control with this id; its widget is the Qt widget the backend
            // made for it.
            QWidget* widget = ControlOf(dlg, c.id).widget;
            ASSERT_NE(widget, nullptr);
            // On failure, the message names the class the widget actually has.
            EXPECT_TRUE(c.isKind(widget)) << widget->metaObject()->className();
            for (const auto& [name, value] : c.properties) {
                QVariant actual = widget->property(name);
                // An invalid QVariant means the widget has no property by that name, so the rest
                // of this row is skipped.
                ASSERT_TRUE(actual.isValid()) << name;
                // Enum properties such as echoMode or layoutDirection come back with their enum
                // type, so they are converted to int before being compared with the table's int
                // values.
                if (value.typeId() == QMetaType::Int && actual.typeId() != QMetaType::Int) {
                    actual.convert(QMetaType(QMetaType::Int));
                }
                EXPECT_EQ(actual, value) << name;
            }
        }
        // A label whose "&&" shows literally has no mnemonic, so no buddy widget is set.
        EXPECT_EQ(Widget<win::StaticText>(dlg, ID_LITERAL)->buddy(), nullptr);
    });
}

TEST(Controls, ControlsAreCreatedInTemplateOrder) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        // Controls() must hold one entry per template control, with the same id and kind at the
        // same index.
        const auto& controls = Window(dlg).Controls();
        ASSERT_EQ(controls.size(), g_everyKind.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(controls[i].id, g_everyKind.controls[i].id);
            EXPECT_EQ(controls[i].kind, g_everyKind.controls[i].kind);
        }
    });
}

// Follows Qt's focus chain from the first tab stop, naming each control once.
std::vector<int> TabOrder(win::Dialog& dlg) {
    // Maps each widget that takes Tab focus to the id of its control; a control may give several
    // such widgets.
    std::map<QWidget*, int> owner;
    for (const win::Control& c : Window(dlg).Controls()) {
        for (QWidget* w : c.FocusWidgets()) {
            if (w->focusPolicy() & Qt::TabFocus) {
                owner[w] = c.id;
            }
        }
    }
    QWidget* first = ControlOf(dlg, ID_BUTTON).widget;
    std::vector<int> order;
    QWidget* w = first;
    do {
        auto it = owner.find(w);
        // Widgets outside the map are skipped, and consecutive widgets of one control collapse
        // into one entry.
        if (it != owner.end() && (order.empty() || order.back() != it->second)) {
            order.push_back(it->second);
        }
        w = w->nextInFocusChain();
    } while (w != first && order.size() < 100);
    return order;
}

TEST(Controls, TabOrderIsTemplateOrderOfTabStops) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        // ID_PROGRESS and ID_LITERAL are absent, while the hidden button and edit keep their
        // places in template order.
        std::vector<int> expected = {ID_BUTTON,   win::IDOK, ID_CHECK,         ID_EDIT,
                                     ID_PASSWORD, ID_LOG,    ID_STATUS,        ID_COMBO,
                                     ID_SORTED,   ID_IP,     ID_HIDDEN_BUTTON, ID_HIDDEN_EDIT};
        EXPECT_EQ(TabOrder(dlg), expected);
        for (const win::Control& c : Window(dlg).Controls()) {
            // Group boxes and labels must never take focus, whether by Tab or by click.
            if (c.kind == win::Kind::GroupBox || c.kind == win::Kind::Label) {
                EXPECT_EQ(c.widget->focusPolicy(), Qt::NoFocus);
            }
        }
        // The framework's initial focus: the first visible, enabled tab stop.
        EXPECT_EQ(Window(dlg).focusWidget(), ControlOf(dlg, ID_BUTTON).widget);
    });
}

TEST(Controls, LabelMnemonicFocusesTheNextTabStop) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        // The control at index 4 in template order is a label whose mnemonic names the edit that
        // follows it; RawText keeps the & marker.
        auto* label = dynamic_cast<win::StaticText*>(Window(dlg).Controls()[4].widget);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->buddy(), ControlOf(dlg, ID_EDIT).widget);
        EXPECT_EQ(label->RawText(), QStringLiteral("名称(&N)："));
    });
}

// MulDiv gives a*b/c rounded to nearest, half away from zero, so 17.5 gives 18 and -4.5 gives -5;
// it returns -1 when c is 0 or when the result does not fit an int, as with 2^30*8.
TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    for (const Case& k : std::vector<Case>{{10, 7, 4, 18},   // 17.5
                                           {3, 6, 4, 5},     // 4.5
                                           {5, 7, 4, 9},     // 8.75
                                           {-3, 6, 4, -5},   // -4.5
                                           {13, 16, 8, 26},  // exact
                                           {0, 7, 4, 0},
                                           {1, 1, 0, -1},           // no divisor
                                           {1 << 30, 8, 1, -1}}) {  // does not fit
        EXPECT_EQ(win::MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
    }
}

TEST(DialogUnits, ControlsAndClientAreaFollowTheMeasuredFont) {
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        win::DialogWindow& window = Window(dlg);
        win::BaseUnits units = win::MeasureBaseUnits(window.font());
        ASSERT_GT(units.cx, 0);
        ASSERT_GT(units.cy, 0);
        // The window keeps the units measured from its own font, and converts x by cx/4 and y by
        // cy/8.
        EXPECT_EQ(units.cx, window.Units().cx);
        EXPECT_EQ(units.cy, window.Units().cy);
        // The push button sits at (10,20), 40 x 13 dialog units.
        QRect expected(win::MulDiv(10, units.cx, 4), win::MulDiv(20, units.cy, 8),
                       win::MulDiv(40, units.cx, 4), win::MulDiv(13, units.cy, 8));
        EXPECT_EQ(ControlOf(dlg, ID_BUTTON).widget->geometry(), expected);
        // A combo box's height in the template is that of its dropped-down list.
        QWidget* combo = ControlOf(dlg, ID_COMBO).widget;
        // The template's 60-unit height for the combo box belongs to its dropped list, so the
        // closed widget takes its height from sizeHint and stays below 60 units.
        EXPECT_EQ(combo->geometry(), QRect(win::MulDiv(10, units.cx, 4), win::MulDiv(90, units.cy, 8),
                                           win::MulDiv(50, units.cx, 4), combo->sizeHint().height()));
        EXPECT_LT(combo->height(), win::MulDiv(60, units.cy, 8));
        // The client area of 220 x 160 units is also the minimum and maximum size, so the dialog
        // cannot be resized.
        QSize client(win::MulDiv(220, units.cx, 4), win::MulDiv(160, units.cy, 8));
        EXPECT_EQ(window.size(), client);
        EXPECT_EQ(window.minimumSize(), client);
        EXPECT_EQ(window.maximumSize(), client);
    });
}

TEST(DialogUnits, TemplateFontWithFallbacks) {
    // The template's family stays first, and further families, including "SimSun", follow as
    // fallbacks.
    QFont font = win::DialogFont("宋体", 9);
    EXPECT_EQ(font.pointSize(), 9);
    ASSERT_GE(font.families().size(), 2);
    EXPECT_EQ(font.families().front(), QStringLiteral("宋体"));
    EXPECT_TRUE(font.families().contains(QStringLiteral("SimSun")));
}

TEST(Frame, CaptionAndFrameFollowTheTemplate) {
    struct Case {
        const win::DialogTemplate* tpl;
        bool minimizeBox;
    };
    // g_everyKind has no minimize box and g_plain has one; neither has a maximize or help button,
    // and both have a close button.
    for (const Case& c : {Case{&g_everyKind, false}, Case{&g_plain, true}}) {
        TestDialog dlg(*c.tpl);
        RunModal(dlg, [&] {
            Qt::WindowFlags flags = Window(dlg).windowFlags();
            EXPECT_EQ(Window(dlg).windowTitle().toStdString(), c.tpl->caption);
            EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimizeBox);
            EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
            EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        });
    }
}

TEST(Icon, ApplicationIconFramesEveryDialogAndFillsIconControls) {
    // Writes square PNG images of side 16 and 48 into a temporary folder; SetApplicationIcon,
    // given that folder, must load both as sizes of one icon.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (int side : {16, 48}) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("icon-%1.png").arg(side))));
    }
    win::SetApplicationIcon(folder.path().toUtf8().constData());
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 2);
    TestDialog dlg(g_everyKind);
    RunModal(dlg, [&] {
        EXPECT_FALSE(Window(dlg).windowIcon().isNull());
        // The control at index 11 in template order is the icon control; the icon it shows must
        // fit inside the label.
        auto* icon = dynamic_cast<QLabel*>(Window(dlg).Controls()[11].widget);
        ASSERT_TRUE(icon);
        QSize shown = icon->pixmap().deviceIndependentSize().toSize();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_LE(shown.width(), icon->width());
        EXPECT_LE(shown.height(), icon->height());
    });
    // Clears the application icon so later tests start without one.
    QApplication::setWindowIcon(QIcon());
}

}  // namespace
}  // namespace wintest

# Precompiled headers for the targets whose sources nearly all parse Qt Widgets, and for the Qt test
# programs GoogleTest as well: those headers are most of each file's compile time. The Win32 build
# has no Qt, and a sanitizer build may leave some test programs out.
if(WIN32 OR NOT QUORVANE_BUILD_UI)
    return()
endif()

set(qv_pch_qt <QApplication> <QWidget> <QDialog> <QLineEdit> <QComboBox> <QPlainTextEdit>
              <QPushButton> <QLabel> <QMessageBox> <QTimer> <QString>)
target_precompile_headers(qv_win PRIVATE ${qv_pch_qt})
foreach(target win_tests ui_tests main_window_tests e2e_tests)
    if(TARGET ${target})
        target_precompile_headers(${target} PRIVATE ${qv_pch_qt} <gtest/gtest.h>)
    endif()
endforeach()

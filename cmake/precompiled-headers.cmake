# Precompiled Qt Widgets headers for the window layer over Qt, whose sources nearly all parse them:
# there they are most of a file's compile time (ui/win/controls.cpp: 3.5 s of CPU instead of 6.6 s;
# building the header once costs about 17 s, less than the fifteen files save). The Qt test programs
# gain nothing from one (their own code and GoogleTest's templates dominate: a file took 7.5 s with
# it and 7.3 s without, and the header 22 s on top), so they have none. The Win32 build has no Qt.
if(WIN32 OR NOT QUORVANE_BUILD_UI)
    return()
endif()

target_precompile_headers(qv_win PRIVATE <QApplication> <QWidget> <QDialog> <QLineEdit> <QComboBox>
                          <QPlainTextEdit> <QPushButton> <QLabel> <QMessageBox> <QTimer> <QString>)

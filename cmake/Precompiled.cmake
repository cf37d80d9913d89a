# The Qt Widgets headers that nearly every window includes, compiled once per window library
# instead of once per file: they are most of what a window's file costs to compile.
function(linkwright_widgets_pch target)
  target_precompile_headers(${target} PRIVATE
    <QAction> <QApplication> <QDialog> <QHBoxLayout> <QLabel> <QPlainTextEdit> <QPushButton>
    <QVBoxLayout> <QWidget>)
endfunction()

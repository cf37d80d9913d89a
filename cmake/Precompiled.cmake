# The Qt Widgets headers that nearly every window includes, compiled once for all the window
# libraries instead of once per file: they are most of what a window's file costs to compile.
function(linkwright_widgets_pch target)
  if(NOT TARGET widgets_pch)
    set(source ${PROJECT_BINARY_DIR}/widgets_pch.cpp)
    file(WRITE ${source} "// Only the home of the window libraries' precompiled Qt Widgets headers.\n")
    add_library(widgets_pch STATIC ${source})
    target_link_libraries(widgets_pch PUBLIC Qt6::Widgets)
    target_precompile_headers(widgets_pch PRIVATE
      <QAction> <QApplication> <QDialog> <QHBoxLayout> <QLabel> <QPlainTextEdit> <QPushButton>
      <QVBoxLayout> <QWidget>)
  endif()
  target_precompile_headers(${target} REUSE_FROM widgets_pch)
endfunction()

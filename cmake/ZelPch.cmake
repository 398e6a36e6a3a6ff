# Precompiled headers. The Qt, standard library and GoogleTest headers nearly
# every unit includes are parsed once per kind of target instead of once per
# unit. Four kinds of target (see _zel_pch_kind) share one precompiled header
# each, made by a small object library zel_pch_<kind>.
#
# zel_apply_precompiled_headers() is called once at the end of the top-level
# CMakeLists.txt and covers every compiled target of the project, so new
# targets need no edit here. A target opts out with the property ZEL_NO_PCH.
#
# On in the release preset (clang). Off by default: with GCC 12 it is slower.
# A precompiled header records the folders it was made in, so its bytes differ
# from clone to clone; the compiler launcher (zel-ccache.sh) makes it without
# ccache and puts a checksum of its inputs beside it, which ccache hashes
# instead, so the units using it hit the cache from any clone.

option(ZEL_PCH "Precompile the Qt, standard library and GoogleTest headers (clang; measured slower with GCC 12)" OFF)

set(ZEL_PCH_STD
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <exception> <functional>
    <limits> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <thread> <utility>
    <vector>)
set(ZEL_PCH_QT_CORE
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
    <QMap> <QObject> <QPointer> <QRect> <QSet> <QString> <QStringList> <QTimer> <QVariant>)
set(ZEL_PCH_QT_GUI <QColor> <QFont> <QImage> <QPainter> <QPixmap>)
set(ZEL_PCH_QT_WIDGETS
    <QApplication> <QFrame> <QHBoxLayout> <QKeyEvent> <QLabel> <QMenu> <QMouseEvent>
    <QPushButton> <QStyle> <QVBoxLayout> <QWidget>)
set(ZEL_PCH_QT_TEST <QTest>)
set(ZEL_PCH_GTEST <gtest/gtest.h>)
set(ZEL_PCH_GMOCK <gmock/gmock.h>)

# Targets whose headers <target> can include: what it links itself, plus what
# those pass on.
function(_zel_usage_closure target out)
  get_target_property(_direct ${target} LINK_LIBRARIES)
  set(_todo)
  if(_direct)
    list(APPEND _todo ${_direct})
  endif()
  set(_seen)
  while(_todo)
    list(POP_FRONT _todo _lib)
    if(_lib MATCHES "^\\$<LINK_ONLY:" OR _lib MATCHES "^\\$<" OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    if(TARGET ${_lib})
      get_target_property(_aliased ${_lib} ALIASED_TARGET)
      if(_aliased)
        list(APPEND _seen ${_aliased})
        set(_lib ${_aliased})
      endif()
      get_target_property(_iface ${_lib} INTERFACE_LINK_LIBRARIES)
      if(_iface)
        list(APPEND _todo ${_iface})
      endif()
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# The kind of precompiled header a target gets, by what it links:
#   core          standard library and QtCore (everything else)
#   widgets       + QtGui and QtWidgets
#   test          core + GoogleTest
#   widgets_test  widgets + GoogleTest and QtTest
# A target may link more than its kind says (QtGui, QtNetwork, ...): the extra
# macros those define are not used by the precompiled headers.
function(_zel_pch_kind target out_kind)
  _zel_usage_closure(${target} _closure)
  foreach(_trait core gui widgets test gtest)
    set(_has_${_trait} OFF)
  endforeach()
  foreach(_lib ${_closure})
    if(_lib MATCHES "^Qt6?::Core$")
      set(_has_core ON)
    elseif(_lib MATCHES "^Qt6?::Widgets$")
      set(_has_widgets ON)
    elseif(_lib MATCHES "^Qt6?::Test$")
      set(_has_test ON)
    elseif(_lib MATCHES "^GTest::(gtest|GTest|gmock|GMock)$")
      set(_has_gtest ON)
    endif()
  endforeach()
  if(NOT _has_core)
    set(_kind "")
  elseif(_has_widgets AND _has_gtest AND _has_test)
    set(_kind widgets_test)
  elseif(_has_widgets)
    set(_kind widgets)
  elseif(_has_gtest)
    set(_kind test)
  else()
    set(_kind core)
  endif()
  set(${out_kind} "${_kind}" PARENT_SCOPE)
endfunction()

# Options a precompiled header and the units using it must agree on:
# - thread support (some pkg-config packages add -pthread to their users;
#   clang refuses a header made without it);
# - no timestamps of the headers read (ccache needs that to cache the units).
function(_zel_pch_options target)
  target_compile_options(${target} PRIVATE -pthread)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

function(_zel_pch_target kind out)
  set(_target zel_pch_${kind})
  if(NOT TARGET ${_target})
    set(_src "${PROJECT_BINARY_DIR}/zel_pch/${kind}.cpp")
    if(NOT EXISTS "${_src}")
      file(WRITE "${_src}" "// Carries the precompiled header for targets of kind ${kind}.\n")
    endif()
    add_library(${_target} OBJECT "${_src}")
    set_target_properties(${_target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    set(_headers ${ZEL_PCH_STD} ${ZEL_PCH_QT_CORE})
    set(_libs Qt6::Core)
    if(kind MATCHES "widgets")
      list(APPEND _headers ${ZEL_PCH_QT_GUI} ${ZEL_PCH_QT_WIDGETS})
      list(APPEND _libs Qt6::Gui Qt6::Widgets)
    endif()
    if(kind MATCHES "test")
      list(APPEND _headers ${ZEL_PCH_GTEST} ${ZEL_PCH_GMOCK})
      list(APPEND _libs GTest::gtest GTest::gmock)
    endif()
    if(kind STREQUAL "widgets_test")
      list(APPEND _headers ${ZEL_PCH_QT_TEST})
      list(APPEND _libs Qt6::Test)
    endif()
    target_link_libraries(${_target} PRIVATE ${_libs})
    target_precompile_headers(${_target} PRIVATE ${_headers})
    _zel_pch_options(${_target})
  endif()
  set(${out} ${_target} PARENT_SCOPE)
endfunction()

function(_zel_directory_targets dir out)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _zel_directory_targets("${_sub}" _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(zel_apply_precompiled_headers)
  if(NOT ZEL_PCH)
    return()
  endif()
  _zel_directory_targets("${PROJECT_SOURCE_DIR}" _targets)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(_skip ${_t} ZEL_NO_PCH)
    if(_skip OR _t MATCHES "^zel_pch_")
      continue()
    endif()
    _zel_pch_kind(${_t} _kind)
    # Without QtCore the shared headers would not be found.
    if(NOT _kind)
      continue()
    endif()
    _zel_pch_target(${_kind} _pch)
    target_precompile_headers(${_t} REUSE_FROM ${_pch})
    _zel_pch_options(${_t})
  endforeach()
endfunction()

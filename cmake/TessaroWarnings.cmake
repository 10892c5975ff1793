option(TESSARO_WERROR "Treat compiler warnings as errors (scripts/test turns it on)" OFF)

# Common compile settings for every Tessaro target.
function(tessaro_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wshadow -Wnon-virtual-dtor)
  if(TESSARO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12's optimiser reports a copied std::optional<QString> as "maybe uninitialized" (an
  # optional reset before its state is copied, in inlined code): a known false report, raised
  # only at -O2 and above, that would stop the Release build under TESSARO_WERROR.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-Wno-maybe-uninitialized>)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_FOREACH)
endfunction()

# Heavy headers shared by most translation units, precompiled once per target.
set(TESSARO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
  <QtCore/QDateTime> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
  <QtCore/QJsonValue> <QtCore/QVariant> <QtCore/QPointer> <QtCore/QTimer>
  <QCoro/QCoroTask> <QCoro/QCoroSignal>
  <optional> <functional> <memory> <vector> <chrono> <variant>)
set(TESSARO_UI_PCH_HEADERS
  <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QBoxLayout> <QtGui/QPainter>)

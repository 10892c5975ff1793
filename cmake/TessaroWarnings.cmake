option(TESSARO_WERROR "Treat compiler warnings as errors (scripts/test turns it on)" OFF)
# Unity builds compile each library and each test folder in batches of files: the template code
# every file emits again is generated once per batch. scripts/test and .ci/run turn it on; it
# stays off by default so that an edit while iterating recompiles one file, not its batch.
option(TESSARO_UNITY_BUILD "Compile the libraries and the test folders in batches (unity build)" OFF)
# 16 files a batch: a file's templates, lambdas and (in the tests) data tables cost most of its
# compile, and two batches of 8 merged into one compiled in seven eighths of their time with the
# sanitizers. Files that meet in a batch must not share names of their own (CONTRIBUTING).
set(TESSARO_UNITY_BATCH_SIZE 16 CACHE STRING "Files per batch of a unity build")

# tessaro_unity(<target>): batches <target>'s sources when TESSARO_UNITY_BUILD is on.
# A batch includes its files, so GCC reads each one as a header and reports a coroutine frame
# holding a file-local type (-Wsubobject-linkage), a warning meant for real headers: it is off
# in batched targets.
include(${CMAKE_CURRENT_LIST_DIR}/TessaroUnitySkip.cmake)
function(tessaro_unity target)
  if(NOT TESSARO_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSARO_UNITY_BATCH_SIZE})
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  # Source properties belong to the calling folder; files added to the target later are covered.
  list(TRANSFORM TESSARO_UNITY_SKIP PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE skipped)
  set_source_files_properties(${skipped} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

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
